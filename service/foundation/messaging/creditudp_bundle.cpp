#include "service/foundation/messaging/creditudp_bundle.h"

#include "service/foundation/Logging.h"

namespace quorvex {

creditudp_bundle::creditudp_bundle(creditudp_poller::handler on_message, bool reliable, const std::string& port,
                                   const std::string& name, link_scope scope, const std::string& local_address)
    : transport_(std::make_shared<creditudp_transport>(reliable, port, name, scope, local_address)),
      on_message_(std::move(on_message))
{
    LOG_DEBUG << "creditudp_bundle";
}

void creditudp_bundle::start()
{
    if (!poller_) poller_ = std::make_unique<creditudp_poller>(transport_, on_message_);
}

creditudp_bundle::~creditudp_bundle()
{
    poller_.reset();
    transport_.reset();
}

}  // namespace quorvex
