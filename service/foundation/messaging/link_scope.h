#pragma once
// Who may reach a transport. The platform transport listens on every address; the local link to
// the agent-panel control listens on the loopback address only and ignores anything else.

#include <cstdint>
#include <string>

namespace quorvex {

enum class link_scope {
    network,   // the platform's servers: every local address
    loopback,  // a peer on this machine: 127.0.0.1, sources in 127.0.0.0/8
};

// The local address the transport binds.
std::string bind_address(link_scope scope);

// Whether a datagram from this source address (network order) is taken.
bool accepts_source(link_scope scope, uint32_t ip);

}  // namespace quorvex
