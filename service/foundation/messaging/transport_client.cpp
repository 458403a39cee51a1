#include "service/foundation/messaging/transport_client.h"

#include "platform/crash_dump.h"
#include "service/foundation/Logging.h"
#include "service/foundation/messaging/transport_trace.h"

#include <cstring>
#include <thread>

namespace quorvex {

namespace {

constexpr const char* kTcpTraceName = "TCP";

// Set while this thread runs a transport client's callback. Such a thread belongs to a client
// and cannot wait for itself, so a client released there is destroyed on a thread of its own.
thread_local int t_in_callback = 0;

struct in_callback {
    in_callback() { ++t_in_callback; }
    ~in_callback() { --t_in_callback; }
    in_callback(const in_callback&) = delete;
    in_callback& operator=(const in_callback&) = delete;
};

// The client whose receive callback this thread runs, so that the callback may replace itself.
thread_local const transport_client* t_delivering = nullptr;

}  // namespace

struct transport_client::deleter {
    void operator()(transport_client* client) const
    {
        if (t_in_callback == 0) {
            delete client;
            return;
        }
        std::thread([client] {
            const platform::crash_dump::thread_signal_stack signal_stack;
            delete client;
        }).detach();
    }
};

// One delivery: takes the callback and counts the delivery in flight, and at its end wakes a
// set_callback that waits for it. The client's own reference goes before the count does, so that an
// owner that cleared its callback and lets the client go destroys it there and then, not later on
// this thread.
struct transport_client::callback_run {
    callback_run(transport_client& c, std::shared_ptr<transport_client> held)
        : client(c), outer(t_delivering), self(std::move(held))
    {
        const std::lock_guard<std::mutex> lock(client.callback_mutex_);
        callback = client.on_receive_;
        ++client.callbacks_running_;
        t_delivering = &client;
    }
    ~callback_run()
    {
        t_delivering = outer;
        callback = nullptr;  // what it holds goes before its owner may
        self.reset();
        {
            const std::lock_guard<std::mutex> lock(client.callback_mutex_);
            --client.callbacks_running_;
        }
        client.callbacks_done_.notify_all();
    }
    callback_run(const callback_run&) = delete;
    callback_run& operator=(const callback_run&) = delete;

    transport_client& client;
    const transport_client* const outer;
    std::shared_ptr<transport_client> self;
    receive_callback callback;
};

std::shared_ptr<transport_client> transport_client::create(uint16_t local_port, bool reliable, const std::string& name,
                                                           link_scope scope, const std::string& local_address)
{
    std::shared_ptr<transport_client> client(new transport_client(local_port, reliable, name, scope, local_address),
                                             deleter{});
    // Messages reach the client through its shared pointer, so their delivery starts once that exists.
    client->bundle_->start();
    return client;
}

transport_client::transport_client(uint16_t local_port, bool reliable, const std::string& name, link_scope scope,
                                   const std::string& local_address)
    : name_(name)
{
    bundle_ = std::make_unique<creditudp_bundle>(
        [this](const std::shared_ptr<creditudp_transport>&, int32_t msg_class, int32_t msg_type,
               std::unique_ptr<char[]> data, int32_t length, uint32_t ip, uint16_t port) {
            on_creditudp_received(msg_class, msg_type, std::move(data), length, ip, port);
        },
        reliable, std::to_string(local_port), name, scope, local_address);
    proxy_ = std::make_unique<proxy_support_tcp_transport>();
    proxy_->set_receive_handler([this](const char* data, int32_t length, int32_t msg_class, int32_t msg_type,
                                       uint32_t ip, uint16_t port) {
        on_tcp_proxy_recved(data, length, msg_class, msg_type, ip, port);
    });
    LOG_DEBUG << name_ << " transport_client constructe, local_port_:" << local_port;
}

transport_client::~transport_client()
{
    LOG_DEBUG << "transport_client destructe";
    {
        const std::lock_guard<std::mutex> lock(callback_mutex_);
        on_receive_ = nullptr;
        on_connect_ = nullptr;
    }
    // The proxy's worker may be inside our handler, which uses proxy_: stop it while proxy_ still holds it.
    proxy_->shutdown();
    proxy_.reset();
    bundle_.reset();
}

void transport_client::set_callback(receive_callback on_receive)
{
    std::unique_lock<std::mutex> lock(callback_mutex_);
    on_receive_ = std::move(on_receive);
    if (t_delivering != this) callbacks_done_.wait(lock, [this] { return callbacks_running_ == 0; });
}

void transport_client::set_udp_proxy(uint32_t ip, uint16_t port) { bundle_->transport().set_udp_proxy(ip, port); }

void transport_client::connect_tcp_proxy(uint32_t ip, uint16_t port, connect_callback on_connect)
{
    {
        const std::lock_guard<std::mutex> lock(callback_mutex_);
        on_connect_ = std::move(on_connect);
    }
    proxy_->connect(ip, port, [this](int code) { on_tcp_proxy_connected(code); });
}

bool transport_client::send(uint32_t ip, uint16_t port, bool direct, int max_sends,
                            const std::shared_ptr<SIPCCMessage>& message)
{
    if (!message) return false;
    if (!direct && proxy_connected_) return proxy_->send(*message, ip, port);
    return bundle_->transport().send(ip, port, direct, max_sends, *message);
}

bool transport_client::send_raw(const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    return bundle_->transport().send_raw(data, length, ip, port, false, kRawMaxSends);
}

void transport_client::on_creditudp_received(int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data,
                                             int32_t length, uint32_t ip, uint16_t port)
{
    deliver(msg_class, msg_type, std::move(data), length, ip, port, nullptr);
}

void transport_client::on_tcp_proxy_connected(int code)
{
    const in_callback marker;
    proxy_connected_ = code == 0;
    connect_callback report;
    {
        const std::lock_guard<std::mutex> lock(callback_mutex_);
        report = on_connect_;
    }
    if (report) report(code);
}

void transport_client::on_tcp_proxy_recved(const char* data, int32_t length, int32_t msg_class, int32_t msg_type,
                                           uint32_t ip, uint16_t port)
{
    if (!data && length == ipcc_message_codec::kErrorLength) {
        LOG_INFO << "TCP decode error！";
        proxy_->close(-1);
        return;
    }
    trace_received(kTcpTraceName, msg_class, msg_type, ip, port);
    std::unique_ptr<char[]> copy(new char[static_cast<size_t>(length)]);
    std::memcpy(copy.get(), data, static_cast<size_t>(length));
    deliver(msg_class, msg_type, std::move(copy), length, ip, port, "on_tcp_proxy_recved nocallback");
}

// The callback is copied under its lock and called outside it. Without a callback the message is
// dropped (and its buffer freed).
void transport_client::deliver(int32_t msg_class, int32_t msg_type, std::unique_ptr<char[]> data, int32_t length,
                               uint32_t ip, uint16_t port, const char* no_callback_line)
{
    const in_callback marker;
    std::shared_ptr<transport_client> self = weak_from_this().lock();
    if (!self) return;  // being destroyed
    const callback_run run(*this, std::move(self));
    if (!run.callback) {
        if (no_callback_line) LOG_INFO << no_callback_line;
        return;
    }
    run.callback(run.self, msg_class, msg_type, std::move(data), length, ip, port);
}

}  // namespace quorvex
