#pragma once
// A reliable-UDP transport on one local port that hands each whole message it receives to a handler.

#include "service/foundation/messaging/creditudp_transport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class creditudp_bundle {
public:
    // (transport, class, type, the encoded message, which the handler takes over, its length,
    // source address and port in network order). Called on the reliable-UDP thread.
    using handler = std::function<void(const std::shared_ptr<creditudp_transport>&, int32_t, int32_t,
                                       std::unique_ptr<char[]>, int32_t, uint32_t, uint16_t)>;

    // The owner's time to set itself up after start() before the first message comes.
    static constexpr auto kStartDelay = std::chrono::milliseconds(200);

    // Throws the transport's empty std::string when the port cannot be opened.
    creditudp_bundle(handler on_message, bool reliable, const std::string& port, const std::string& name,
                     link_scope scope, const std::string& local_address = std::string());
    // Closes the transport: once this returns the handler runs no more. Must not run inside the handler.
    ~creditudp_bundle();
    creditudp_bundle(const creditudp_bundle&) = delete;
    creditudp_bundle& operator=(const creditudp_bundle&) = delete;

    // Starts handing messages to the handler after the start delay; what arrived before waits in
    // the transport's queue.
    void start();

    creditudp_transport& transport() { return *transport_; }

private:
    std::shared_ptr<creditudp_transport> transport_;
    handler on_message_;
    bool started_ = false;
};

}  // namespace quorvex
