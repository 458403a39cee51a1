#pragma once
// Resolution of a host name to its IPv4 addresses that never blocks for long: the resolver runs
// on a worker of its own and the caller waits for it at most the time-out. The desktop uses the
// same function.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvex {

// true when the resolution finished within the time-out, addresses (network order, in the
// resolver's order) then replaced by its result, empty when the name does not resolve; false when
// the time-out passed first, addresses then unchanged. A time-out of 0 or less has always passed.
bool resolve_host(std::vector<uint32_t>& addresses, int32_t timeout_ms, const std::string& host);

// The same with the resolution step given by the caller. A worker that outlives the call keeps
// running it to its end, so it must own whatever it touches.
using host_resolver = std::function<std::vector<uint32_t>(const std::string& host)>;
bool resolve_host_with(const host_resolver& resolve, std::vector<uint32_t>& addresses, int32_t timeout_ms,
                       const std::string& host);

}  // namespace quorvex
