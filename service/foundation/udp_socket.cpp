#include "service/foundation/udp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvex {

namespace {

bool make_non_blocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The bound socket's port in network order, or 0 when it cannot be read.
uint16_t bound_port(int fd)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return local.sin_port;
}

}  // namespace

int32_t udp_socket::open(bool blocking)
{
    if (opened) return kAlreadyOpen;

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kSocketFailed;
    if (!blocking && !make_non_blocking(fd)) {
        ::close(fd);
        return kNonBlockingFailed;
    }
    // No address reuse: with it, Linux may hand the same ephemeral port to two sockets.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        ::close(fd);
        return kSocketFailed;
    }

    handle = fd;
    local_port = bound_port(fd);
    opened = true;
    return kOpened;
}

}  // namespace quorvex
