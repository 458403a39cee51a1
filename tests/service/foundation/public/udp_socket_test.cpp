/*
 * Exercises CUDPSocket over loopback: port choice, bind failures, receiving, sending, and the
 * relay header that can replace a datagram's sender. bound_socket supplies open sockets,
 * receive_within polls one until a datagram comes, and relay_header builds the bytes that the
 * relay cases put before a payload. Two port conventions meet here: local_port() and sends to a
 * text address use host order, while sends to a numeric address, receive() and set_relay() use
 * network order.
 */
#include "service/foundation/public/UDPSocket.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

struct bound_socket {
    CUDPSocket socket;
    // Port 0 lets the system pick a free port, so several of these can be open in one test.
    bound_socket() { EXPECT_TRUE(socket.Init(0, 65536, 65536, "127.0.0.1")); }
    ~bound_socket() { socket.close(); }
    uint16_t port() const { return htons(static_cast<uint16_t>(socket.local_port())); }
};

struct received {
    // Stays -1 until something arrives; 0 would be an empty datagram, which counts as received.
    int size = -1;
    std::string bytes;
    uint32_t ip = 0;
    uint16_t port = 0;
};

// Gives up after the stated number of tries and then returns size -1. The loop has no pause of its
// own, so the total wait depends on how long each receive() takes.
received receive_within(CUDPSocket& socket, int attempts = 40)
{
    received r;
    char buffer[256];
    for (int i = 0; i < attempts && r.size < 0; ++i) {
        // receive() can change the pointer it is given, so each try starts again from buffer and
        // the bytes are read through data.
        char* data = buffer;
        r.size = socket.receive(data, sizeof buffer, r.ip, r.port);
        if (r.size >= 0) r.bytes.assign(data, static_cast<size_t>(r.size));
    }
    return r;
}

// Lays out 8 letters, 4 address bytes and 2 port bytes, 14 in all, copied as they lie in memory.
// Callers must therefore pass both numbers in network order already.
std::string relay_header(uint32_t ip, uint16_t port)
{
    std::string h = "proxyrsp";
    h.append(reinterpret_cast<const char*>(&ip), sizeof ip);
    h.append(reinterpret_cast<const char*>(&port), sizeof port);
    return h;
}

TEST(CUDPSocket, PortZeroTakesOneOfTheSystemsChoice)
{
    CUDPSocket socket;
    ASSERT_TRUE(socket.Init(0, 4096, 4096, "127.0.0.1"));
    EXPECT_NE(socket.local_port(), 0);
    socket.close();
    EXPECT_EQ(socket.local_port(), 0);
}

// With address reuse on, Linux may give one ephemeral port to two sockets: every socket open at
// once must own its port, on one address as on all.
TEST(CUDPSocket, SocketsOpenAtOnceNeverShareAPort)
{
    constexpr int kSockets = 600;
    for (const char* address : {"", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        std::vector<std::unique_ptr<CUDPSocket>> sockets;
        std::set<int> ports;
        for (int i = 0; i < kSockets; ++i) {
            sockets.push_back(std::make_unique<CUDPSocket>());
            ASSERT_TRUE(sockets.back()->Init(0, 4096, 4096, address));
            ports.insert(sockets.back()->local_port());
        }
        // The set drops repeats, so a single shared port would leave 599 entries for 600 sockets.
        EXPECT_EQ(ports.size(), sockets.size());
    }
}

TEST(CUDPSocket, PortsOutOfRangeBindTheFallbackPort)
{
    // One value below and one above the 16-bit range, which ends at 65535.
    for (int port : {-1, 70000}) {
        CUDPSocket socket;
        ASSERT_TRUE(socket.Init(port, 4096, 4096, "127.0.0.1")) << port;
        EXPECT_EQ(socket.local_port(), CUDPSocket::kFallbackPort);
        // Both passes bind the same fallback port, so it has to be free again before the next one.
        socket.close();
    }
}

TEST(CUDPSocket, ABindFailureIsLoggedAndRefused)
{
    log_capture log;
    CUDPSocket socket;
    EXPECT_FALSE(socket.Init(0, 4096, 4096, "192.0.2.1"));  // not an address of this machine
    EXPECT_NE(log.lines().find("udpsocket udp Init() step 1 fail.getlasterror="), std::string::npos);
    EXPECT_FALSE(socket.Init(0, 4096, 4096, "not an address"));
    EXPECT_EQ(socket.local_port(), 0);
}

TEST(CUDPSocket, ReceiveWithNothingWaitingFailsWithoutCounting)
{
    bound_socket s;
    char* data = nullptr;
    uint32_t ip = 0;
    uint16_t port = 0;
    EXPECT_EQ(s.socket.receive(data, 64, ip, port), -1);
    // No buffer is left behind when nothing came, so the caller has nothing to free.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(s.socket.receive_failures(), 0);
}

TEST(CUDPSocket, ReceiveMakesTheBufferWhenGivenNone)
{
    bound_socket a, b;
    ASSERT_TRUE(a.socket.send_to(kLoopback, b.port(), "hello", 5));
    char* data = nullptr;
    uint32_t ip = 0;
    uint16_t port = 0;
    int n = -1;
    for (int i = 0; i < 40 && n < 0; ++i) n = b.socket.receive(data, 64, ip, port);
    ASSERT_EQ(n, 5);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 5), "hello");
    EXPECT_EQ(ip, kLoopback);
    EXPECT_EQ(port, a.port());
    // The buffer that receive() made belongs to the caller, who frees it as an array.
    delete[] data;
}

TEST(CUDPSocket, SendToATextAddress)
{
    bound_socket a, b;
    EXPECT_FALSE(a.socket.send_to(b.socket.local_port(), "x", 1, ""));
    // Cut to 16 bits, 70000 would become port 4464, so it must be refused and not shortened.
    EXPECT_FALSE(a.socket.send_to(70000, "x", 1, "127.0.0.1"));
    EXPECT_FALSE(a.socket.send_to(b.socket.local_port(), "x", 1, "nowhere"));
    EXPECT_TRUE(a.socket.send_to(b.socket.local_port(), nullptr, 1, "127.0.0.1"));  // nothing to send
    ASSERT_TRUE(a.socket.send_to(b.socket.local_port(), "text", 4, "127.0.0.1"));
    const received r = receive_within(b.socket);
    EXPECT_EQ(r.bytes, "text");  // the empty sends above sent nothing
}

// The relay's header is believed only from the relay: anyone else could name any sender in it.
TEST(CUDPSocket, RelayHeaderIsTakenOnlyFromTheConfiguredRelay)
{
    bound_socket receiver, relay, stranger;
    const uint32_t real_ip = inet_addr("10.1.2.3");
    const uint16_t real_port = htons(8000);
    // Relay and stranger share the loopback address, so only the port tells them apart.
    receiver.socket.set_relay(kLoopback, relay.port());

    struct {
        const char* what;
        bound_socket& from;
        std::string datagram;
        std::string bytes;  // as reported
        bool from_real_sender;
    } const cases[] = {
        {"header and one byte from the relay", relay, relay_header(real_ip, real_port) + "x", "x", true},
        {"bare header from the relay", relay, relay_header(real_ip, real_port),
         relay_header(real_ip, real_port), false},
        {"other letters from the relay", relay, "proxyrsq" + relay_header(real_ip, real_port).substr(8) + "x",
         "proxyrsq" + relay_header(real_ip, real_port).substr(8) + "x", false},
        {"header from a stranger", stranger, relay_header(real_ip, real_port) + "x",
         relay_header(real_ip, real_port) + "x", false},
    };
    // The first row sends 15 bytes and is reported as the one byte "x" from the sender named in
    // the header. In the other rows the datagram comes out whole, under the address and port it
    // really came from: a header with no payload, one with a changed last letter, and one from
    // another port.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.from.socket.send_to(kLoopback, receiver.port(), c.datagram.data(), static_cast<int>(c.datagram.size())));
        const received r = receive_within(receiver.socket);
        EXPECT_EQ(r.bytes, c.bytes);
        if (c.from_real_sender) {
            EXPECT_EQ(r.ip, real_ip);
            EXPECT_EQ(r.port, real_port);
        } else {
            EXPECT_EQ(r.ip, kLoopback);
            EXPECT_EQ(r.port, c.from.port());
        }
    }
}

TEST(CUDPSocket, WithoutARelayEveryHeaderIsReportedAsItArrived)
{
    bound_socket receiver, relay;
    const std::string datagram = relay_header(inet_addr("10.1.2.3"), htons(8000)) + "x";
    ASSERT_TRUE(relay.socket.send_to(kLoopback, receiver.port(), datagram.data(), static_cast<int>(datagram.size())));
    const received r = receive_within(receiver.socket);
    // The same bytes as the first relay case, but no relay was set, so all 15 come out as payload.
    EXPECT_EQ(r.bytes, datagram);
    EXPECT_EQ(r.port, relay.port());
}

}  // namespace
