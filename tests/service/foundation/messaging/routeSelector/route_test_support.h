#pragma once
// What the route selector's tests share: a transaction that records what goes through it, and a
// route node's probe port on a loopback address that reads "TEST" probes and echoes them.

#include "service/foundation/messaging/transaction_interface.h"
#include "service/protocol/route_select_messages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace route_test {

// Records every message registered and sent, in order; sends only while active.
class fake_transaction : public quorvex::transaction_interface {
public:
    struct record {
        std::shared_ptr<SIPCCMessage> message;
        uint32_t ip;
        uint16_t port;
        bool direct;
    };

    bool is_active = true;
    std::vector<record> pending;
    std::vector<record> sent;

    bool active() const override { return is_active; }
    void add_pending(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port) override
    {
        pending.push_back({std::move(message), ip, port, false});
    }
    bool send(std::shared_ptr<SIPCCMessage> message, uint32_t ip, uint16_t port, bool direct) override
    {
        if (!is_active) return false;
        sent.push_back({std::move(message), ip, port, direct});
        return true;
    }

    template <class M>
    const M& last() const
    {
        return dynamic_cast<const M&>(*sent.back().message);
    }
};

inline quorvex::route_node node(int32_t id, int32_t type, const char* address, uint16_t main_port_host,
                                uint16_t test_port = 0)
{
    quorvex::route_node n;
    n.id = id;
    n.Type = type;
    n.ip = inet_addr(address);
    n.MainPort = htons(main_port_host);
    n.TestPort = test_port;
    return n;
}

inline uint32_t le32(const std::string& bytes, size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline void put_le32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One probe as a node received it.
struct probe {
    std::string bytes;
    sockaddr_in from{};
    uint32_t sequence() const { return le32(bytes, 4); }
    uint32_t send_time() const { return le32(bytes, 8); }
};

// The "CONF" echo of a probe, its send time moved back by delay_ms to add that much to the
// measured round trip.
inline std::string echo_of(const probe& p, uint32_t delay_ms = 0)
{
    std::string reply = p.bytes;
    std::memcpy(&reply[0], "CONF", 4);
    put_le32(reply, 8, p.send_time() - delay_ms);
    return reply;
}

// A UDP socket on a loopback address: a node's test port, or a stranger's.
class udp_endpoint {
public:
    explicit udp_endpoint(const char* address, uint16_t port = 0) : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr(address);
        local.sin_port = port;
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    udp_endpoint(const udp_endpoint&) = delete;
    udp_endpoint& operator=(const udp_endpoint&) = delete;
    ~udp_endpoint() { ::close(fd_); }

    bool bound() const { return bound_; }
    uint32_t ip() const { return local().sin_addr.s_addr; }
    uint16_t port() const { return local().sin_port; }  // network order

    // The next datagram within the wait.
    std::optional<probe> next(std::chrono::milliseconds wait = std::chrono::seconds(5)) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
        char buffer[2048];
        probe received;
        socklen_t from_length = sizeof received.from;
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&received.from), &from_length);
        if (n < 0) return std::nullopt;
        received.bytes.assign(buffer, static_cast<size_t>(n));
        return received;
    }

    void send(const std::string& bytes, const sockaddr_in& to) const
    {
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    sockaddr_in local() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return address;
    }

    const int fd_;
    bool bound_ = false;
};

}  // namespace route_test
