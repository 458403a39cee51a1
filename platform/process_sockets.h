#pragma once
// Which process a local UDP port belongs to, read from /proc: the sockets bound to the port and the
// sockets the process holds open.

#include <cstdint>
#include <sys/types.h>

namespace platform {

// True when the process pid holds a UDP socket bound to port (host order) on any local address.
bool process_owns_udp_port(pid_t pid, uint16_t port);

}  // namespace platform
