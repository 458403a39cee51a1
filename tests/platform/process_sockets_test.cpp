#include "platform/process_sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A UDP socket on a port of the system's choice on 127.0.0.1.
struct bound_socket {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;
    bound_socket()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    ~bound_socket() { ::close(fd); }
};

}  // namespace

TEST(ProcessSockets, OwnerIsTheProcessHoldingTheSocket)
{
    const bound_socket s;
    ASSERT_NE(s.port, 0);
    EXPECT_TRUE(platform::process_owns_udp_port(::getpid(), s.port));

    // A child that holds no socket of its own does not own the port.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(s.fd);
        const char byte = 'y';
        if (::write(ready[1], &byte, 1) == 1) ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(platform::process_owns_udp_port(child, s.port));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(ProcessSockets, PortNoOneHoldsAndProcessThatDoesNotExist)
{
    uint16_t free_port = 0;
    {
        const bound_socket s;
        free_port = s.port;
    }
    EXPECT_FALSE(platform::process_owns_udp_port(::getpid(), free_port));
    const bound_socket s;
    EXPECT_FALSE(platform::process_owns_udp_port(999999999, s.port));
}

namespace {

// A TCP socket listening on a port of the system's choice at a numeric IPv4 or IPv6 address.
struct listening_socket {
    int fd = -1;
    uint16_t port = 0;
    explicit listening_socket(const char* address)
    {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(address, "0", &hints, &found) != 0) return;
        fd = ::socket(found->ai_family, SOCK_STREAM, 0);
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        if (fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) == 0) {
            port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        }
        ::freeaddrinfo(found);
    }
    ~listening_socket()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// A listener keeps another from listening at its address and port, and so does one at the wildcard
// address, in IPv4 or IPv6; one at another address does not.
TEST(ProcessSockets, TcpHoldersAreTheListenersThatTakeTheAddress)
{
    const struct {
        const char* listens_at;
        const char* asked;
        bool held;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", true},  {"0.0.0.0", "127.3.4.5", true},   {"::", "127.3.4.5", true},
        {"::ffff:127.0.0.1", "127.0.0.1", true}, {"127.0.0.1", "127.0.0.2", false}, {"::1", "127.0.0.1", false},
    };
    const bool with_ipv6 = listening_socket("::1").port != 0;  // a machine may have IPv6 off
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.listens_at) + " asked for " + c.asked);
        if (!with_ipv6 && std::strchr(c.listens_at, ':') != nullptr) continue;
        const listening_socket s(c.listens_at);
        ASSERT_NE(s.port, 0) << std::strerror(errno);
        const std::vector<pid_t> holders = platform::processes_holding_tcp(c.asked, s.port);
        EXPECT_EQ(holders, c.held ? std::vector<pid_t>{::getpid()} : std::vector<pid_t>{});
    }
    EXPECT_EQ(platform::processes_holding_tcp("not an address", 80), std::vector<pid_t>{});
}
