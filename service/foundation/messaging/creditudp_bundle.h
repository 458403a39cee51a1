#pragma once
// A reliable-UDP transport on one local port with the poller that receives from it.

#include "service/foundation/messaging/creditudp_poller.h"
#include "service/foundation/messaging/creditudp_transport.h"

#include <memory>
#include <string>

namespace quorvex {

class creditudp_bundle {
public:
    // Throws the transport's empty std::string when the port cannot be opened.
    creditudp_bundle(creditudp_poller::handler on_message, bool reliable, const std::string& port,
                     const std::string& name, link_scope scope, const std::string& local_address = std::string());
    ~creditudp_bundle();
    creditudp_bundle(const creditudp_bundle&) = delete;
    creditudp_bundle& operator=(const creditudp_bundle&) = delete;

    // Starts handing messages to the handler; what arrived before waits in the transport's queue.
    void start();

    creditudp_transport& transport() { return *transport_; }

private:
    std::shared_ptr<creditudp_transport> transport_;
    creditudp_poller::handler on_message_;
    std::unique_ptr<creditudp_poller> poller_;  // stopped before the transport goes
};

}  // namespace quorvex
