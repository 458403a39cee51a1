/*
 * Receives messages on a thread of its own and passes them to a handler. run waits out the start
 * delay, then calls receive until stop_ is set; the destructor sets it, closes the transport and
 * joins.
 */
#include "service/foundation/messaging/creditudp_poller.h"

#include "platform/crash_dump.h"
#include "service/foundation/Logging.h"

namespace quorvex {

creditudp_poller::creditudp_poller(std::shared_ptr<creditudp_transport> transport, handler on_message)
    : transport_(std::move(transport)), handler_(std::move(on_message)), thread_(&creditudp_poller::run, this)
{
}

creditudp_poller::~creditudp_poller()
{
    LOG_INFO << "creditudp_poller destructe";
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so that the wait in run cannot miss the notification.
        stop_ = true;
    }
    stopped_.notify_all();
    transport_->close();
    thread_.join();
}

void creditudp_poller::run()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_.wait_for(lock, kStartDelay, [this] { return stop_; })) return;
    }
    for (;;) {
        {
            // Released before receive and the handler run, so the destructor can set stop_
            // meanwhile.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        std::unique_ptr<char[]> data;
        int32_t msg_class = 0;
        int32_t msg_type = 0;
        uint32_t ip = 0;
        uint16_t port = 0;
        std::string error;
        const int length = transport_->receive(data, msg_class, msg_type, ip, port, error);
        // A length of 0 or less carries no message; the loop just goes on.
        if (length > 0 && handler_) handler_(transport_, msg_class, msg_type, std::move(data), length, ip, port);
    }
}

}  // namespace quorvex
