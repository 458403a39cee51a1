/*
 * Reads the steady clock in milliseconds; only the difference between two readings has a meaning.
 */
#include "platform/tick_count.h"

#include <chrono>

namespace platform {

uint64_t tick_count()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace platform
