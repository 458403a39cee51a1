#pragma once
// A small non-blocking UDP or TCP socket toward one remote address, with its own worker thread.
// Sends are queued and flushed by the sender and by the worker; receiving, connection completion
// and the connect time-out are the worker's. The worker sleeps in poll() on the socket and an eventfd
// that a close, or a send that leaves bytes queued, rings; it wakes for nothing else. Events go to the
// owner's callback as they happen and are not kept.

#include "service/foundation/wake_event.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvex {

struct BoringSocketData {
    enum kind_t : int32_t { to_send = 0, udp_received = 1, tcp_received = 2, connected = 3, closed = 4 };
    int32_t kind = to_send;
    std::vector<char> data;
    int32_t sent = 0;
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
};

class BoringSocket {
public:
    enum socket_kind : int32_t { udp = 0, tcp = 1 };
    using event_callback = std::function<void(const BoringSocketData&)>;

    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kReadSize = 2000;
    static constexpr size_t kMaxQueuedBytes = 1 << 20;  // older unsent items give way past this

    BoringSocket() = default;
    ~BoringSocket();
    BoringSocket(const BoringSocket&) = delete;
    BoringSocket& operator=(const BoringSocket&) = delete;

    // 0, or -1 when the socket cannot be made, bound or (TCP) started connecting. Reopening starts afresh.
    int Open(int32_t kind, event_callback callback, uint32_t ip, uint16_t port);
    // The length when queued, else -1 (closed, no data).
    int Send(const char* data, int32_t length);
    int Close();

    uint16_t local_port() const;  // network order; 0 when closed
    bool is_connected() const;

private:
    void reset();
    void flush();
    int wait(pollfd (&fds)[2], std::chrono::steady_clock::time_point connect_deadline);
    void run(std::chrono::steady_clock::time_point started);
    void on_readable();
    void on_connected();
    void on_closed();
    void emit(const BoringSocketData& event);

    mutable std::mutex lock_;
    int fd_ = -1;
    const wake_event wake_;  // rings the worker out of its wait
    int32_t kind_ = udp;
    bool open_ = false;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    uint16_t local_port_ = 0;
    bool connected_ = false;
    bool connecting_ = false;
    uint32_t remote_ip_ = 0;
    uint16_t remote_port_ = 0;
    event_callback callback_;
    std::atomic<size_t> pending_{0};
    std::deque<BoringSocketData> queue_;
    size_t queued_bytes_ = 0;
};

}  // namespace quorvex
