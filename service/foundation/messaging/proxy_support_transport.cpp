/*
 * Joins a TCP socket, a frame codec and a message codec into a two-way pipeline. send passes a
 * message through messages_ and then frames_ to the socket; received bytes go through frames_ and
 * then messages_ to deliver, which calls the handler. The stages are tied together by lambdas that
 * capture this, so the object has to stay in place while they can run.
 */
#include "service/foundation/messaging/proxy_support_transport.h"

#include "service/foundation/messaging/transport_trace.h"

namespace quorvex {

namespace {

constexpr const char* kTraceName = "TCP";

}  // namespace

// The lambdas name members that are built later, such as socket_, so they must not be called
// before construction ends.
proxy_support_tcp_transport::proxy_support_tcp_transport(std::chrono::milliseconds connect_timeout)
    : frames_([this](const char* data, uint32_t length, uint32_t ip,
                     uint16_t port) { messages_.decode(data, static_cast<int32_t>(length), ip, port); },
              [this](const char* data, size_t length) { return socket_.send(data, static_cast<int>(length)); }),
      messages_([this](const char* data, int32_t length, int32_t msg_class, int32_t msg_type, uint32_t ip,
                       uint16_t port) { deliver(data, length, msg_class, msg_type, ip, port); },
                [this](const char* data, int32_t length, uint32_t ip, uint16_t port) {
                    return frames_.encode(data, static_cast<uint32_t>(length), ip, port);
                }),
      socket_(connect_timeout)
{
    socket_.set_receive_callback(
        [this](const char* data, int length, uint32_t, uint16_t) { frames_.decode(data, static_cast<size_t>(length)); });
}

bool proxy_support_tcp_transport::send(const SIPCCMessage& message, uint32_t ip, uint16_t port)
{
    trace_sent(kTraceName, message, ip, port);
    return messages_.encode(message, ip, port);
}

void proxy_support_tcp_transport::set_receive_handler(message_handler on_message)
{
    const std::lock_guard<std::mutex> lock(handler_mutex_);
    handler_ = std::move(on_message);
}

void proxy_support_tcp_transport::connect(uint32_t ip, uint16_t port, TCPSocket::connect_callback on_connect)
{
    // The frame codec is switched before on_connect runs, so a callback that sends at once meets
    // the new state.
    socket_.connect(ip, port, [this, on_connect = std::move(on_connect)](int code) {
        if (code == 0) {
            frames_.reset();
        } else {
            frames_.halt();
        }
        if (on_connect) on_connect(code);
    });
}

void proxy_support_tcp_transport::close(int code) { socket_.close(code); }

void proxy_support_tcp_transport::shutdown()
{
    // Cleared first, so that messages decoded while the socket winds down are dropped.
    set_receive_handler(nullptr);
    socket_.shutdown();
}

void proxy_support_tcp_transport::deliver(const char* data, int32_t length, int32_t msg_class, int32_t msg_type,
                                          uint32_t ip, uint16_t port)
{
    message_handler handler;
    {
        const std::lock_guard<std::mutex> lock(handler_mutex_);
        // Copied under the lock but called outside it, so a handler may itself call
        // set_receive_handler without deadlock.
        handler = handler_;
    }
    if (handler) handler(data, length, msg_class, msg_type, ip, port);
}

}  // namespace quorvex
