/*
 * Checks that a UDP socket object starts closed, opens in the requested blocking mode and reports
 * the port the kernel gave it. The helpers ask the kernel directly, so the object's fields are
 * compared with the real state of its descriptor.
 */
#include "service/foundation/udp_socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <vector>

namespace {

uint16_t bound_port(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    // Left in network byte order; local_port is compared with it unconverted and so holds the same
    // order.
    return local.sin_port;
}

bool non_blocking(int fd) { return (fcntl(fd, F_GETFL, 0) & O_NONBLOCK) != 0; }

}  // namespace

TEST(UdpSocket, StartsClosed)
{
    const quorvex::udp_socket s;
    EXPECT_FALSE(s.opened);
    EXPECT_EQ(s.local_port, 0);
}

TEST(UdpSocket, OpensOnAnEphemeralPortInTheModeAsked)
{
    for (bool blocking : {false, true}) {
        SCOPED_TRACE(blocking);
        quorvex::udp_socket s;
        ASSERT_EQ(s.open(blocking), quorvex::udp_socket::kOpened);
        EXPECT_TRUE(s.opened);
        EXPECT_NE(s.local_port, 0);
        EXPECT_EQ(s.local_port, bound_port(s.handle));
        EXPECT_EQ(non_blocking(s.handle), !blocking);

        const int handle = s.handle;
        EXPECT_EQ(s.open(blocking), quorvex::udp_socket::kAlreadyOpen);
        EXPECT_EQ(s.handle, handle);
        ::close(s.handle);
    }
}

// With address reuse on, Linux may give one ephemeral port to two sockets (a few in every few
// hundred binds): every socket open at once must own its port.
TEST(UdpSocket, SocketsOpenAtOnceNeverShareAPort)
{
    constexpr int kSockets = 600;
    std::vector<quorvex::udp_socket> sockets(kSockets);
    std::set<uint16_t> ports;
    for (auto& s : sockets) {
        ASSERT_EQ(s.open(true), quorvex::udp_socket::kOpened);
        // The set drops duplicates, so a shared port shows as a smaller count. Sockets stay open
        // until the count is checked, because a closed one would free its port for reuse.
        ports.insert(s.local_port);
    }
    EXPECT_EQ(ports.size(), sockets.size());
    for (auto& s : sockets) ::close(s.handle);
}
