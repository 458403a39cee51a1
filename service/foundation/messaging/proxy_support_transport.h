#pragma once
// Platform messages through a TCP proxy: each message is framed with its destination and queued on
// the proxy connection; frames coming back are handed on with the server that sent them.

#include "service/foundation/messaging/ipcc_message_codec.h"
#include "service/foundation/messaging/tcp_proxy_codec.h"
#include "service/foundation/public/TCPSocket.h"
#include "service/protocol/SIPCCMessage.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace quorvex {

class proxy_support_tcp_transport {
public:
    using message_handler = ipcc_message_codec::message_handler;

    explicit proxy_support_tcp_transport(std::chrono::milliseconds connect_timeout = TCPSocket::kConnectTimeout);
    ~proxy_support_tcp_transport() = default;
    proxy_support_tcp_transport(const proxy_support_tcp_transport&) = delete;
    proxy_support_tcp_transport& operator=(const proxy_support_tcp_transport&) = delete;

    // Destination in network order. False when the message encodes to nothing or no connection is
    // being made or up.
    bool send(const SIPCCMessage& message, uint32_t ip, uint16_t port);

    // Received messages, and decode errors, go to the handler (on the socket's worker thread);
    // before one is set they are dropped.
    void set_receive_handler(message_handler on_message);

    // The proxy's address and port (network order). A new connection starts with an empty frame buffer.
    void connect(uint32_t ip, uint16_t port, TCPSocket::connect_callback on_connect);
    void close(int code);
    // Closes, drops the handlers and waits for the worker, which may be inside a handler.
    void shutdown();

private:
    void deliver(const char* data, int32_t length, int32_t msg_class, int32_t msg_type, uint32_t ip, uint16_t port);

    std::mutex handler_mutex_;
    message_handler handler_;
    tcp_proxy_codec frames_;  // decoded on the socket's worker only
    ipcc_message_codec messages_;
    TCPSocket socket_;  // declared last: its worker stops before the codecs go
};

}  // namespace quorvex
