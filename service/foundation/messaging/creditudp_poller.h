#pragma once
// The thread that takes messages off one reliable-UDP transport and hands each to a handler.

#include "service/foundation/messaging/creditudp_transport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvex {

class creditudp_poller {
public:
    // (transport, class, type, the encoded message, which the handler takes over, its length,
    // source address and port in network order).
    using handler = std::function<void(const std::shared_ptr<creditudp_transport>&, int32_t, int32_t,
                                       std::unique_ptr<char[]>, int32_t, uint32_t, uint16_t)>;

    static constexpr auto kStartDelay = std::chrono::milliseconds(200);

    creditudp_poller(std::shared_ptr<creditudp_transport> transport, handler on_message);
    // Closes the transport, which ends a pending receive, and waits for the thread. Must not run on
    // the poller's own thread.
    ~creditudp_poller();
    creditudp_poller(const creditudp_poller&) = delete;
    creditudp_poller& operator=(const creditudp_poller&) = delete;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::shared_ptr<creditudp_transport> transport_;
    handler handler_;
    std::thread thread_;
};

}  // namespace quorvex
