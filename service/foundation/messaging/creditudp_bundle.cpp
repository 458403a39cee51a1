/*
 * Ties a handler to a transport it creates: start registers a callback that passes messages on
 * with the transport added, and the destructor closes the transport.
 */
#include "service/foundation/messaging/creditudp_bundle.h"

#include "service/foundation/Logging.h"

namespace quorvex {

creditudp_bundle::creditudp_bundle(handler on_message, bool reliable, const std::string& port, const std::string& name,
                                   link_scope scope, const std::string& local_address)
    : transport_(std::make_shared<creditudp_transport>(reliable, port, name, scope, local_address)),
      on_message_(std::move(on_message))
{
    LOG_DEBUG << "creditudp_bundle";
}

void creditudp_bundle::start()
{
    // A second call does nothing, so deliver_to runs once per bundle.
    if (started_) return;
    started_ = true;
    transport_->deliver_to(
        [this](int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
               uint16_t port) {
            if (on_message_) on_message_(transport_, msg_class, msg_type, std::move(data), length, ip, port);
        },
        static_cast<uint64_t>(kStartDelay.count()));
}

creditudp_bundle::~creditudp_bundle()
{
    // Must come before the members go, because the callback uses on_message_ and transport_
    // through this.
    transport_->close();
    transport_.reset();
}

}  // namespace quorvex
