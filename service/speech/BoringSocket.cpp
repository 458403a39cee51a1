/*
 * Carries bytes between its owner and one remote IPv4 address over UDP or TCP. Open makes the
 * descriptor and starts a worker thread; Send puts items on a queue that flush empties, first on
 * the sender's thread and later on the worker's when the socket can take more. Queue, connection
 * flags and callback are shared under lock_, while stop_ and pending_ are atomic because the
 * worker also reads them without it. Open and Close both go through reset, which joins the worker
 * before the descriptor is closed.
 */
#include "service/speech/BoringSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace quorvex {
namespace {

constexpr int kBufferBytes = 32768;

// Both values must already be in network order; they are copied unconverted, so an htons here
// would swap the port twice.
sockaddr_in address_of(uint32_t ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = port;
    return a;
}

}  // namespace

BoringSocket::~BoringSocket() { Close(); }

int BoringSocket::Open(int32_t kind, event_callback callback, uint32_t ip, uint16_t port)
{
    const std::lock_guard<std::mutex> guard(lock_);
    reset();
    // reset leaves the queue alone, so items meant for the previous remote are thrown away here.
    queue_.clear();
    queued_bytes_ = 0;
    callback_ = std::move(callback);
    // Any kind other than udp counts as TCP: 7 opens a stream socket just as 1 does.
    kind_ = kind == udp ? udp : tcp;
    remote_ip_ = ip;
    remote_port_ = port;
    stop_ = false;

    fd_ = ::socket(AF_INET, (kind_ == udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Without a working wake descriptor the worker could sleep in poll with no time-out and reset
    // would wait for it forever, so Open refuses to start.
    if (fd_ < 0 || !wake_.valid()) {
        reset();
        return -1;
    }
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes);
    // Port 0 lets the system choose; getsockname then reads the chosen port back into the same
    // structure.
    sockaddr_in local = address_of(htonl(INADDR_ANY), 0);
    socklen_t size = sizeof local;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        reset();
        return -1;
    }
    local_port_ = local.sin_port;
    if (kind_ == tcp) {
        const sockaddr_in remote = address_of(ip, port);
        // Must be set before connect: on_connected does nothing unless it finds connecting_ set,
        // and a connect that succeeds at once calls it directly.
        connecting_ = true;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
            on_connected();
        } else if (errno != EINPROGRESS) {
            reset();
            return -1;
        }
    }
    // Taken here rather than in the thread, so that a late thread start does not lengthen the
    // connect time-out.
    const auto started = std::chrono::steady_clock::now();
    worker_ = std::thread([this, started] { run(started); });
    open_ = true;
    return 0;
}

int BoringSocket::Send(const char* data, int32_t length)
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || data == nullptr || length <= 0) return -1;
    BoringSocketData item;
    item.data.assign(data, data + length);
    // The address is copied into the item, and flush uses the item's copy for UDP.
    item.ip = remote_ip_;
    item.port = remote_port_;
    queued_bytes_ += item.data.size();
    queue_.push_back(std::move(item));
    // Bounded: a peer that never reads costs at most kMaxQueuedBytes; the oldest unsent items go first.
    while (queued_bytes_ > kMaxQueuedBytes && queue_.size() > 1) {
        // The size test in the loop keeps the newest item even if it alone is over the bound. With
        // 1,048,000 bytes queued, adding 1,000 gives 1,049,000, which is over 1,048,576, so the
        // front item goes.
        queued_bytes_ -= queue_.front().data.size();
        queue_.pop_front();
    }
    flush();
    return length;
}

int BoringSocket::Close()
{
    const std::lock_guard<std::mutex> guard(lock_);
    reset();
    return 0;
}

uint16_t BoringSocket::local_port() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return local_port_;
}

bool BoringSocket::is_connected() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return connected_;
}

// Under the lock. The worker only tries the lock, so joining it here cannot deadlock.
void BoringSocket::reset()
{
    // Set before the ring: the woken worker fails to get the lock, loops and must then find stop_
    // true.
    stop_ = true;
    if (worker_.joinable()) {
        wake_.ring();
        // The join comes before the close because the worker polls fd_ without the lock; a
        // descriptor closed under it could be reused for something else.
        worker_.join();
    }
    wake_.drain();  // the next connection's worker starts unrung
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pending_ = 0;
    local_port_ = 0;
    callback_ = nullptr;
    stop_ = false;
    connected_ = false;
    connecting_ = false;
    remote_ip_ = 0;
    remote_port_ = 0;
    open_ = false;
}

// Needs lock_ held. Sends from the front until the queue is empty or the socket takes no more;
// whatever stays is counted in pending_, which makes the worker's wait ask for POLLOUT.
void BoringSocket::flush()
{
    const bool was_pending = pending_ != 0;
    while (!queue_.empty() && fd_ >= 0) {
        BoringSocketData& item = queue_.front();
        const char* rest = item.data.data() + item.sent;
        const size_t left = item.data.size() - static_cast<size_t>(item.sent);
        // A datagram that fails for a reason other than a full buffer falls through to the pop and
        // is dropped, so it cannot hold up those behind it.
        if (kind_ == udp) {
            const sockaddr_in to = address_of(item.ip, item.port);
            const ssize_t n = ::sendto(fd_, rest, left, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (n < 0 && (errno == ENOBUFS || errno == EAGAIN)) break;  // kept for the next flush
        } else {
            if (!connected_) break;
            const ssize_t n = ::send(fd_, rest, left, MSG_NOSIGNAL);
            if (n == 0) break;
            if (n < 0) {
                // on_closed clears the queue, which leaves item and rest dangling; the break must
                // follow without touching them.
                if (errno != EAGAIN && errno != EWOULDBLOCK) on_closed();
                break;
            }
            if (static_cast<size_t>(n) < left) {
                // With 1,000 bytes left and 600 taken, sent grows by 600 and the next flush starts
                // there with 400 left.
                item.sent += static_cast<int32_t>(n);
                break;
            }
        }
        // Send added the full size and partial sends subtract nothing, so the full size comes off
        // here.
        queued_bytes_ -= item.data.size();
        queue_.pop_front();
    }
    pending_ = queue_.size();
    // The worker waits for the socket to take more only once told that something is left.
    if (!was_pending && pending_ != 0) wake_.ring();
}

// The worker's wait: until the socket has news or it is rung; while connecting, until the time-out.
int BoringSocket::wait(pollfd (&fds)[2], std::chrono::steady_clock::time_point connect_deadline)
{
    fds[0] = {fd_, POLLIN, 0};
    fds[1] = {wake_.fd(), POLLIN, 0};
    if (pending_ != 0 || connecting_) fds[0].events |= POLLOUT;
    int timeout = -1;
    if (connecting_) {
        const auto left = connect_deadline - std::chrono::steady_clock::now();
        // Rounded up, since 0.4 ms cut to 0 would make poll return at once and spin until the
        // deadline; a deadline already past gives 0, not a negative endless wait.
        timeout = static_cast<int>(std::max<long long>(
            0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
    const int ready = ::poll(fds, 2, timeout);
    if (ready > 0 && fds[1].revents != 0) wake_.drain();
    return ready;
}

void BoringSocket::run(std::chrono::steady_clock::time_point started)
{
    const auto connect_deadline = started + std::chrono::milliseconds(kConnectTimeoutMs);
    while (!stop_) {
        pollfd fds[2];
        const int ready = wait(fds, connect_deadline);
        // Close holds the lock while it joins this thread; it has set stop_ and rung first.
        std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
        // Skipping a round loses nothing: poll reports unread data and free space again, and
        // pending_ is read afresh by the next wait.
        if (!guard.owns_lock()) {
            std::this_thread::yield();
            continue;
        }
        const pollfd& watch = fds[0];
        if (ready > 0) {
            if ((watch.revents & (POLLIN | POLLERR | POLLHUP)) != 0) on_readable();
            // on_readable may just have closed the connection and taken the socket's error with
            // it; SO_ERROR could then read 0 and look like a success, hence the stop_ test.
            if ((watch.revents & POLLOUT) != 0 && !stop_) {
                if (connecting_) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
                    if (error == 0) on_connected(); else on_closed();
                }
                flush();
            }
        } else if (ready == 0 && connecting_ && std::chrono::steady_clock::now() >= connect_deadline) {
            on_closed();
        }
    }
}

void BoringSocket::on_readable()
{
    char buffer[kReadSize];
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        // A datagram longer than a read is not passed on cut short: MSG_TRUNC gives its whole length.
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, kind_ == udp ? MSG_TRUNC : 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        BoringSocketData event;
        if (kind_ == udp) {
            // A 2,500-byte datagram reports 2,500 against a read size of 2,000 and is dropped.
            // Returning early is fine, because poll wakes the worker again for datagrams still
            // waiting.
            if (n <= 0 || n > kReadSize) return;
            event.kind = BoringSocketData::udp_received;
            event.ip = from.sin_addr.s_addr;
            event.port = from.sin_port;
        } else {
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                on_closed();
                return;
            }
            if (n < 0) return;
            event.kind = BoringSocketData::tcp_received;
            event.ip = remote_ip_;
            event.port = remote_port_;
        }
        event.data.assign(buffer, buffer + n);
        emit(event);
    }
}

void BoringSocket::on_connected()
{
    if (!connecting_) return;
    connected_ = true;
    connecting_ = false;
    BoringSocketData event;
    event.kind = BoringSocketData::connected;
    emit(event);
}

void BoringSocket::on_closed()
{
    // UDP sets neither flag, so it never reports a close. For TCP the test keeps a second failure
    // from emitting closed twice.
    if (!connected_ && !connecting_) return;
    queue_.clear();
    queued_bytes_ = 0;
    pending_ = 0;
    connected_ = false;
    connecting_ = false;
    BoringSocketData event;
    event.kind = BoringSocketData::closed;
    emit(event);
    stop_ = true;
}

// Runs with lock_ held, on the worker's thread or inside Open or Send. The callback must therefore
// not call this object's public methods, which take the same non-recursive lock, and a slow
// callback holds up senders.
void BoringSocket::emit(const BoringSocketData& event)
{
    if (callback_) callback_(event);
}

}  // namespace quorvex
