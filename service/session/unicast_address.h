#pragma once
// Addresses that come from outside (typed hosts, server lists) become destinations only when they
// name one host: never 0.0.0.0, the broadcast address or a multicast group.

#include <cstdint>

namespace quorvex {

// ip in network order.
bool is_unicast_address(uint32_t ip);

}  // namespace quorvex
