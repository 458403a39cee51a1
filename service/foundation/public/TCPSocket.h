#pragma once
// One outgoing TCP connection, driven by a worker thread: non-blocking connect, a send queue and
// received bytes handed to a callback. The worker lives while a connection is being made or is up.
//
// Callbacks run on the worker thread (a failed connect or a close may also report on the caller's
// thread) without the socket's lock held, so they may call connect, send and close and take locks of
// their own; the object must not be destroyed inside one.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TCPSocket {
public:
    using connect_callback = std::function<void(int)>;  // 0 connected, -1 failed or closed
    // Data, length, remote address and port (network order).
    using receive_callback = std::function<void(const char*, int, uint32_t, uint16_t)>;

    enum state_kind { idle = 0, connecting = 1, connected = 2 };

    static constexpr int kBufferSize = 32768;  // socket send and receive buffers
    static constexpr int kReceiveSize = 2048;  // bytes taken per receive
    static constexpr std::chrono::milliseconds kCycle{50};
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};
    // Bytes waiting in the send queue: over 500 full 2000-byte frames, far more than the 32 KB socket
    // buffer moves in the 5 s a connect may take. A connection that falls this far behind is stuck.
    static constexpr size_t kMaxQueued = 1024 * 1024;

    explicit TCPSocket(std::chrono::milliseconds connect_timeout = kConnectTimeout);
    ~TCPSocket();  // as shutdown
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // Starts a connection to the address and port (network order) when idle; ignored otherwise.
    void connect(uint32_t ip, uint16_t port, connect_callback on_connect);
    // Queues a copy of the bytes for the worker; false when no connection is being made or up, or
    // when the queue would pass kMaxQueued.
    bool send(const char* data, int length);
    // Closes the connection; a connection that was being made or up reports the code.
    void close(int code);
    void set_receive_callback(receive_callback on_receive);
    // Closes without reporting, drops the callbacks and waits for the worker; later connects are
    // ignored. Not from a callback.
    void shutdown();

    int state() const;

private:
    struct pending {
        std::vector<char> bytes;
        size_t sent = 0;
    };

    // Under the lock: closes and gives the connect callback to report, if a connection was being
    // made or up.
    connect_callback close_locked();
    // Calls a copy of the callback with the lock released.
    void report(std::unique_lock<std::recursive_mutex>& lock, connect_callback callback, int code);
    void run();
    bool finish_connect(std::unique_lock<std::recursive_mutex>& lock);
    bool receive_some(std::unique_lock<std::recursive_mutex>& lock, std::vector<char>& buffer);
    void flush_queue(std::unique_lock<std::recursive_mutex>& lock);
    void start_worker();
    void wake();

    const std::chrono::milliseconds connect_timeout_;
    mutable std::recursive_mutex mutex_;
    connect_callback on_connect_;
    receive_callback on_receive_;
    int fd_ = -1;
    int wake_read_ = -1;  // a pipe that breaks the worker's wait
    int wake_write_ = -1;
    std::thread worker_;
    bool worker_running_ = false;
    bool quit_ = false;
    uint32_t remote_ip_ = 0;
    uint16_t remote_port_ = 0;
    uint32_t local_ip_ = 0;
    uint16_t local_port_ = 0;
    int state_ = idle;
    uint64_t generation_ = 0;  // counts connections; the worker notices a close while it waited
    std::chrono::steady_clock::time_point connect_started_;
    std::deque<pending> queue_;
    size_t queued_ = 0;  // bytes in the queue
};
