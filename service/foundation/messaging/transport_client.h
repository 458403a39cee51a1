#pragma once
// The one object through which platform messages leave and enter the service: reliable UDP on a
// local port, or a TCP proxy while one is connected, and one receive callback for whatever comes
// in by either road.

#include "service/foundation/messaging/creditudp_bundle.h"
#include "service/foundation/messaging/link_scope.h"
#include "service/foundation/messaging/proxy_support_transport.h"
#include "service/protocol/SIPCCMessage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quorvex {

class transport_client : public std::enable_shared_from_this<transport_client> {
public:
    // (this client, message class, message type, one encoded message, which the callee takes over,
    // its length, source address and port in network order). Called from the reliable-UDP thread
    // and from the TCP worker, possibly at the same time.
    using receive_callback = std::function<void(const std::shared_ptr<transport_client>&, int32_t, int32_t,
                                                std::unique_ptr<char[]>, int32_t, uint32_t, uint16_t)>;
    using connect_callback = std::function<void(int)>;  // 0 connected, otherwise failed or closed

    static constexpr int kRawMaxSends = 10;

    // Opens reliable UDP on the local port (0: one of the system's choice) at the local address
    // given, or the scope's address when none is. A port that cannot be opened throws the
    // transport's empty std::string. The client may be released on any thread, its own receive
    // threads included.
    static std::shared_ptr<transport_client> create(uint16_t local_port, bool reliable, const std::string& name,
                                                    link_scope scope, const std::string& local_address = std::string());
    ~transport_client();
    transport_client(const transport_client&) = delete;
    transport_client& operator=(const transport_client&) = delete;

    // Once this returns, the callback it replaces runs no more on another thread, so its owner may
    // go; called from inside that callback, it returns at once.
    void set_callback(receive_callback on_receive);

    // The UDP relay from the login reply (network order).
    void set_udp_proxy(uint32_t ip, uint16_t port);

    // Connects the TCP proxy (network order); the callback hears the outcome and, later, the loss
    // of the connection. Replaces the previous callback.
    void connect_tcp_proxy(uint32_t ip, uint16_t port, connect_callback on_connect);

    // Through the TCP proxy while it is connected and the send is not direct, else by reliable UDP
    // with each packet sent at most max_sends times. False when the message could not be queued.
    bool send(uint32_t ip, uint16_t port, bool direct, int max_sends, const std::shared_ptr<SIPCCMessage>& message);
    // An encoded message, always by reliable UDP.
    bool send_raw(const char* data, int32_t length, uint32_t ip, uint16_t port);

    const std::string& name() const { return name_; }
    int local_port() const { return bundle_->transport().local_port(); }  // as bound, host order
    bool proxy_connected() const { return proxy_connected_; }

private:
    struct deleter;
    struct callback_run;

    transport_client(uint16_t local_port, bool reliable, const std::string& name, link_scope scope,
                     const std::string& local_address);

    void on_creditudp_received(int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data, int32_t length,
                               uint32_t ip, uint16_t port);
    void on_tcp_proxy_connected(int code);
    void on_tcp_proxy_recved(const char* data, int32_t length, int32_t msg_class, int32_t msg_type, uint32_t ip,
                             uint16_t port);
    void deliver(int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data, int32_t length, uint32_t ip,
                 uint16_t port, const char* no_callback_line);

    const std::string name_;
    std::unique_ptr<creditudp_bundle> bundle_;
    std::unique_ptr<proxy_support_tcp_transport> proxy_;
    std::mutex callback_mutex_;
    std::condition_variable callbacks_done_;
    int callbacks_running_ = 0;  // receive callbacks in flight
    receive_callback on_receive_;
    connect_callback on_connect_;
    std::atomic<bool> proxy_connected_{false};
};

}  // namespace quorvex
