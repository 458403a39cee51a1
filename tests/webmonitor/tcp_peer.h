#pragma once
// A scripted TCP peer on loopback: it accepts one connection and runs its script on its own thread,
// speaking the monitor peers' length-prefixed frames.

#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace webmonitor_test {

inline bool write_all(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

inline bool read_all(int fd, char* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, data + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// One frame's payload as the peer reads it; empty when the connection ended.
inline std::string read_frame(int fd)
{
    unsigned char header[4];
    if (!read_all(fd, reinterpret_cast<char*>(header), 4)) return {};
    const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    std::string payload(length, '\0');
    if (!read_all(fd, payload.data(), length)) return {};
    return payload;
}

inline std::string frame(const std::string& payload)
{
    const auto n = static_cast<uint32_t>(payload.size());
    std::string bytes{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24 & 0xFF)};
    return bytes + payload;
}

// A peer script that holds its connection until the test lets it go.
class gate {
public:
    ~gate() { open(); }  // a failed test must not leave a peer waiting
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// A TCP socket listening on a loopback port the system chose; at: its address.
inline int listen_on_loopback(int backlog, sockaddr_in& at)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    at = sockaddr_in{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener, backlog);
    socklen_t size = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    return listener;
}

// A loopback port whose listener never accepts and whose queue is full: a connection to it is
// neither accepted nor refused, as with a peer that does not answer.
class silent_listener {
public:
    silent_listener()
    {
        sockaddr_in at{};
        listener_ = listen_on_loopback(0, at);
        port_ = ntohs(at.sin_port);
        // One connection left in the queue fills it: the system drops every later handshake.
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        pollfd established{filler_, POLLOUT, 0};
        ::poll(&established, 1, 1000);
    }
    ~silent_listener()
    {
        ::close(filler_);
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

class tcp_peer {
public:
    tcp_peer()
    {
        sockaddr_in at{};
        listener_ = listen_on_loopback(4, at);
        port_ = ntohs(at.sin_port);
    }
    ~tcp_peer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    std::string port_text() const { return std::to_string(port_); }

    // Accepts one connection and runs the script with it; the connection closes when the script ends.
    void serve(std::function<void(int fd)> script)
    {
        thread_ = std::thread([this, script] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    void join()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace webmonitor_test
