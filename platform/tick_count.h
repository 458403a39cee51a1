#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock; moving the wall clock does not move it.
uint64_t tick_count();

}  // namespace platform
