#include "service/session/ipccmsg_loop.h"

#include "service/foundation/Logging.h"
#include "service/protocol/state_names.h"

#include <exception>

#include <utility>

namespace quorvex {
namespace {

constexpr uint64_t kDropLogInterval = 1000;

}  // namespace

ipccmsg_loop::ipccmsg_loop(size_t max_queued_messages)
    : max_queued_messages_(max_queued_messages), owner_(std::this_thread::get_id())
{
    LOG_DEBUG << "ipccmsg_loop constructed";
}

ipccmsg_loop::~ipccmsg_loop() { LOG_DEBUG << "ipccmsg_loop destructed"; }

void ipccmsg_loop::post(task t)
{
    const std::lock_guard<std::mutex> lock(task_mutex_);
    tasks_.push_back(std::move(t));
    task_signal_.notify_one();
}

ipccmsg_loop::task ipccmsg_loop::take()
{
    std::unique_lock<std::mutex> lock(task_mutex_);
    task_signal_.wait(lock, [this] { return !tasks_.empty(); });
    task t = std::move(tasks_.front());
    tasks_.pop_front();
    return t;
}

void ipccmsg_loop::run()
{
    running_ = true;
    for (;;) {
        task t = take();
        if (!t) break;
        t();
    }
    running_ = false;
}

void ipccmsg_loop::run_in_loop(task t)
{
    if (in_loop_thread()) {
        t();
        return;
    }
    post(std::move(t));
}

void ipccmsg_loop::set_handler(message_handler handler)
{
    const std::lock_guard<std::mutex> lock(handler_mutex_);
    handler_ = std::move(handler);
}

uint64_t ipccmsg_loop::dropped_messages() const
{
    const std::lock_guard<std::mutex> lock(task_mutex_);
    return dropped_messages_;
}

void ipccmsg_loop::on_transport_msg(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                                    int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
                                    uint16_t port)
{
    message_handler handler;
    {
        const std::lock_guard<std::mutex> lock(handler_mutex_);
        handler = handler_;
    }
    if (!handler) {
        LOG_WARN << "discard message";
        return;
    }
    std::shared_ptr<char[]> bytes(data.release(), std::default_delete<char[]>());
    post_message([this, handler = std::move(handler), transport, msg_class, msg_type, bytes, length, ip, port] {
        {
            const std::lock_guard<std::mutex> lock(task_mutex_);
            --queued_messages_;
        }
        handle(handler, transport, msg_class, msg_type, bytes.get(), length, ip, port);
    });
}

// A handler that throws is at fault, but one message must not end the service: it is dropped.
void ipccmsg_loop::handle(const message_handler& handler, const std::shared_ptr<transport_client>& transport,
                          int32_t msg_class, int32_t msg_type, const char* data, int32_t length, uint32_t ip,
                          uint16_t port)
{
    try {
        handler(transport, msg_class, msg_type, data, length, ip, port);
    } catch (const std::exception& e) {
        LOG_ERROR << "handler of " << msg_name(msg_class, msg_type) << " threw, message dropped: " << e.what();
    } catch (...) {
        LOG_ERROR << "handler of " << msg_name(msg_class, msg_type) << " threw, message dropped";
    }
}

// Only received messages count against the bound: timer callbacks and engine results always queue.
void ipccmsg_loop::post_message(task t)
{
    uint64_t dropped = 0;
    {
        const std::lock_guard<std::mutex> lock(task_mutex_);
        if (queued_messages_ < max_queued_messages_) {
            ++queued_messages_;
            tasks_.push_back(std::move(t));
            task_signal_.notify_one();
            return;
        }
        dropped = ++dropped_messages_;
    }
    // A flood must not flood the log as well: the first drop and every thousandth after it.
    if (dropped % kDropLogInterval == 1) {
        LOG_WARN << "message queue full, message dropped, dropped in all: " << static_cast<unsigned long long>(dropped);
    }
}

}  // namespace quorvex
