#pragma once
// Which process a local port belongs to, read from /proc: the sockets bound to the port and the
// sockets the processes hold open. Processes of other users are seen only by root.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// True when the process pid holds a UDP socket bound to port (host order) on any local address.
bool process_owns_udp_port(pid_t pid, uint16_t port);

// The processes, in ascending order, that hold a TCP socket bound to the IPv4 address and port (host
// order), or to the wildcard address (IPv4 or IPv6) at that port: those that keep another from
// listening there.
std::vector<pid_t> processes_holding_tcp(const std::string& address, uint16_t port);

}  // namespace platform
