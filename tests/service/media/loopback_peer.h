#pragma once
// A plain UDP socket on 127.0.0.1 standing for a far end, a recorder or a supervisor.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace media_test {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

class loopback_peer {
public:
    using bytes = std::vector<uint8_t>;

    // The waits are how long drain() waits for the first datagram and then for each further one.
    explicit loopback_peer(int first_wait_ms = 200, int next_wait_ms = 50)
        : first_wait_ms_(first_wait_ms), next_wait_ms_(next_wait_ms)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kLoopback;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t l = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        port = a.sin_port;
    }
    ~loopback_peer() { close(fd); }
    loopback_peer(const loopback_peer&) = delete;
    loopback_peer& operator=(const loopback_peer&) = delete;

    // Every datagram that arrives within the waits.
    std::vector<bytes> drain() { return drain(first_wait_ms_); }
    std::vector<bytes> drain(int wait_ms)
    {
        std::vector<bytes> got;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, wait_ms) > 0) {
            uint8_t buffer[2048];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0) break;
            got.emplace_back(buffer, buffer + n);
            wait_ms = next_wait_ms_;
        }
        return got;
    }

    void send_to(const bytes& data, uint16_t to_port) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = kLoopback;
        a.sin_port = to_port;
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

    int fd;
    uint16_t port;  // network order

private:
    int first_wait_ms_;
    int next_wait_ms_;
};

}  // namespace media_test
