#pragma once
// The agent's timers beside its members: the queue-size timer and the toll timers.

#include <cstdint>
#include <string>

namespace quorvex {

// Seconds from a login time ("date hh:mm:ss") to the following midnight; -1 when the text has no
// such time or the time lies outside one day.
int32_t toll_exit_delay_seconds(const std::string& login_time);

}  // namespace quorvex
