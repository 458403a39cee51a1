/*
 * Keeps one outgoing TCP connection whose I/O runs on a worker thread. connect() opens a
 * non-blocking socket and starts the worker, send() only queues bytes, and run() polls the socket
 * to finish the connect, deliver received data and flush the queue. close_locked() returns
 * everything to idle, and report() passes the outcome to the connect callback, which hears both of
 * success (0) and of the later end of the connection. A pipe wakes the worker when the state or
 * the queue changes.
 */
#include "service/foundation/public/TCPSocket.h"

#include "platform/crash_dump.h"
#include "service/foundation/Logging.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

TCPSocket::TCPSocket(std::chrono::milliseconds connect_timeout) : connect_timeout_(connect_timeout)
{
    // Non-blocking at both ends: draining stops when the pipe is empty, and a wake never hangs on
    // a full one.
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read_ = ends[0];
        wake_write_ = ends[1];
    }
}

TCPSocket::~TCPSocket()
{
    // The worker polls the pipe, so it must be joined before the ends are closed.
    shutdown();
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
}

void TCPSocket::shutdown()
{
    {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        quit_ = true;
        // Cleared before closing, so a shutdown is not reported to the connect callback.
        on_connect_ = nullptr;
        on_receive_ = nullptr;
        close_locked();
    }
    // Joined without the lock, which the worker needs to leave its loop.
    if (worker_.joinable()) worker_.join();
}

void TCPSocket::connect(uint32_t ip, uint16_t port, connect_callback on_connect)
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    if (quit_ || state_ != idle) return;
    on_connect_ = std::move(on_connect);
    // Set before the first step that can fail: close_locked() hands back the callback only when
    // the state was not idle.
    state_ = connecting;
    ++generation_;
    connect_started_ = std::chrono::steady_clock::now();

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return report(lock, close_locked(), -1);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kBufferSize, sizeof kBufferSize);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kBufferSize, sizeof kBufferSize);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t local_size = sizeof local;
    // Binding to port 0 makes the kernel choose a port now, so getsockname can tell it before the
    // connect.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
        return report(lock, close_locked(), -1);
    }
    local_ip_ = local.sin_addr.s_addr;
    local_port_ = local.sin_port;

    remote_ip_ = ip;
    remote_port_ = port;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = ip;
    remote.sin_port = port;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS) {
        return report(lock, close_locked(), -1);
    }
    start_worker();
}

// True means queued, not delivered. Bytes accepted while still connecting wait until the
// connection is up.
bool TCPSocket::send(const char* data, int length)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (state_ == idle || !data || length <= 0) return false;
    // queued_ never exceeds kMaxQueued, so the subtraction cannot wrap.
    if (static_cast<size_t>(length) > kMaxQueued - queued_) {
        LOG_WARN << "TCPSocket: send queue full (" << static_cast<unsigned long long>(queued_) << " bytes), "
                 << length << " bytes refused";
        return false;
    }
    queue_.push_back(pending{std::vector<char>(data, data + length), 0});
    queued_ += static_cast<size_t>(length);
    wake();
    return true;
}

void TCPSocket::close(int code)
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    report(lock, close_locked(), code);
}

TCPSocket::connect_callback TCPSocket::close_locked()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const int was = state_;
    state_ = idle;
    // Tells the worker that the socket it polled is gone, even if a new one got the same
    // descriptor number.
    ++generation_;
    queue_.clear();
    queued_ = 0;
    remote_ip_ = local_ip_ = 0;
    remote_port_ = local_port_ = 0;
    wake();
    // The callback is returned rather than called, so that the caller can run it through report().
    // Closing an idle socket gives none, so one end is not reported twice.
    return was != idle ? on_connect_ : nullptr;
}

// Callbacks run with the lock released, so that one may take locks of its own while another
// thread waits here in send.
void TCPSocket::report(std::unique_lock<std::recursive_mutex>& lock, connect_callback callback, int code)
{
    if (!callback) return;
    lock.unlock();
    callback(code);
    lock.lock();
}

void TCPSocket::set_receive_callback(receive_callback on_receive)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    on_receive_ = std::move(on_receive);
}

int TCPSocket::state() const
{
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_;
}

// Called under the lock. A worker that has left its loop has nothing more to do with the lock, so
// it can be joined here.
void TCPSocket::start_worker()
{
    if (worker_running_) return;
    if (worker_.joinable()) worker_.join();
    worker_running_ = true;
    worker_ = std::thread(&TCPSocket::run, this);
}

void TCPSocket::wake()
{
    const char byte = 0;
    // A failed write to a full pipe does no harm, since the bytes already there wake the worker.
    if (wake_write_ >= 0) (void)!::write(wake_write_, &byte, 1);
}

void TCPSocket::run()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    std::vector<char> buffer(kReceiveSize);
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    while (!quit_ && state_ != idle) {
        if (state_ == connecting && std::chrono::steady_clock::now() - connect_started_ > connect_timeout_) {
            report(lock, close_locked(), -1);
            continue;
        }
        const uint64_t generation = generation_;
        // POLLOUT is asked for only while needed; an idle socket is nearly always writable and
        // would turn the loop into a busy one.
        const short want = POLLIN | ((state_ == connecting || !queue_.empty()) ? POLLOUT : 0);
        pollfd fds[2] = {{fd_, want, 0}, {wake_read_, POLLIN, 0}};

        lock.unlock();
        // Polled without the lock so that send() and close() can get in. The kCycle limit also
        // brings the loop back to check the connect timeout.
        const int ready = ::poll(fds, 2, static_cast<int>(kCycle.count()));
        // Saved before taking the lock, which might change errno.
        const int error = errno;
        lock.lock();

        char drain[64];
        while (wake_read_ >= 0 && ::read(wake_read_, drain, sizeof drain) > 0) {
        }
        if (quit_ || generation != generation_) continue;  // closed, perhaps reconnected, meanwhile
        if (ready < 0) {
            if (error != EINTR) report(lock, close_locked(), -1);
            continue;
        }
        const short got = fds[0].revents;
        if (got == 0) continue;
        // Each step may hand the lock to a callback, which may close or reconnect.
        if (state_ == connecting && (!finish_connect(lock) || generation != generation_)) continue;
        // Hang-ups and errors go through recv as well, so data that arrived before the end is
        // still delivered.
        if ((got & (POLLIN | POLLHUP | POLLERR)) && (!receive_some(lock, buffer) || generation != generation_)) continue;
        if (got & POLLOUT) flush_queue(lock);
    }
    // Still under the lock that saw the loop condition fail, so a connect() either finds the loop
    // alive or starts a new worker.
    worker_running_ = false;
}

// The connect has ended one way or the other: SO_ERROR says which.
bool TCPSocket::finish_connect(std::unique_lock<std::recursive_mutex>& lock)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 || !on_connect_) {
        report(lock, close_locked(), -1);
        return false;
    }
    state_ = connected;
    report(lock, on_connect_, 0);
    return true;
}

bool TCPSocket::receive_some(std::unique_lock<std::recursive_mutex>& lock, std::vector<char>& buffer)
{
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0 && would_block(errno)) return true;
    // Zero bytes is the peer's orderly end; it is reported as -1 just like an error.
    if (n <= 0 || !on_receive_) {
        report(lock, close_locked(), -1);
        return false;
    }
    // Copied because the members may be replaced or zeroed while the lock is released. The buffer
    // is reused by the next receive, so the callback must copy what it keeps.
    const receive_callback deliver = on_receive_;
    const uint32_t ip = remote_ip_;
    const uint16_t port = remote_port_;
    lock.unlock();
    deliver(buffer.data(), static_cast<int>(n), ip, port);
    lock.lock();
    return true;
}

// Sends queued bytes until the socket takes no more; a peer gone away gives an error, not SIGPIPE.
void TCPSocket::flush_queue(std::unique_lock<std::recursive_mutex>& lock)
{
    while (!queue_.empty()) {
        pending& head = queue_.front();
        const ssize_t n = ::send(fd_, head.bytes.data() + head.sent, head.bytes.size() - head.sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            // Closing clears the queue and leaves head dangling, so nothing may touch it
            // afterwards.
            if (!would_block(errno)) report(lock, close_locked(), -1);
            return;
        }
        head.sent += static_cast<size_t>(n);
        // If 600 of 1000 bytes were taken, the next POLLOUT continues at offset 600; queued_
        // counts all 1000 until the last one is sent.
        if (head.sent < head.bytes.size()) return;
        queued_ -= head.bytes.size();
        queue_.pop_front();
    }
}
