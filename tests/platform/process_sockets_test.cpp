#include "platform/process_sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
