#pragma once
// The far end of a TCP connection on loopback, driven step by step by a test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace tcp_test {

using namespace std::chrono_literals;

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

inline bool wait_readable(int fd, std::chrono::milliseconds within)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(within.count())) > 0;
}

// One accepted connection.
class tcp_conn {
public:
    explicit tcp_conn(int fd = -1) : fd_(fd) {}
    ~tcp_conn() { close(); }
    tcp_conn(tcp_conn&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    tcp_conn& operator=(tcp_conn&& o) noexcept
    {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
        return *this;
    }

    bool valid() const { return fd_ >= 0; }

    bool write(const std::string& bytes) const
    {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Exactly n bytes, or what came before the time ran out or the peer closed.
    std::string read(size_t n, std::chrono::milliseconds within = 3000ms) const
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
            if (!wait_readable(fd_, 20ms)) continue;
            char buffer[4096];
            const ssize_t r = ::recv(fd_, buffer, std::min(sizeof buffer, n - got.size()), 0);
            if (r <= 0) break;
            got.append(buffer, static_cast<size_t>(r));
        }
        return got;
    }

    // True when the peer closes within the time given (bytes before the end are skipped).
    bool peer_closed(std::chrono::milliseconds within = 3000ms) const
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!wait_readable(fd_, 20ms)) continue;
            char buffer[4096];
            const ssize_t r = ::recv(fd_, buffer, sizeof buffer, 0);
            if (r <= 0) return true;
        }
        return false;
    }

    void close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A listening socket on 127.0.0.1 and a port of the system's choice.
class tcp_listener {
public:
    explicit tcp_listener(int backlog = 4)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = kLoopback;
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        ::listen(fd_, backlog);
        socklen_t size = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
        port_ = local.sin_port;
    }
    ~tcp_listener() { ::close(fd_); }
    tcp_listener(const tcp_listener&) = delete;
    tcp_listener& operator=(const tcp_listener&) = delete;

    uint16_t port() const { return port_; }  // network order

    tcp_conn accept(std::chrono::milliseconds within = 3000ms) const
    {
        if (!wait_readable(fd_, within)) return tcp_conn();
        return tcp_conn(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A loopback port on which nothing listens.
inline uint16_t closed_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = kLoopback;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    ::close(fd);
    return local.sin_port;
}

}  // namespace tcp_test
