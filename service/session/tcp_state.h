#pragma once
// What a report of the TCP proxy's connection leads to. Every connection attempt has its own
// callback; only the first report of an attempt may start a login, and only the loss of a
// connection that was up ends a logged-in service.

#include <cstdint>

namespace quorvex {

struct tcp_proxy_reports {
    uint64_t attempt = 0;    // the latest connection attempt
    bool reported = false;   // that attempt has reported once
    bool connected = false;  // that attempt's connection is up
};

enum class tcp_state_step { none, start_login, quit };

// Decides on a report of the latest attempt and records it. result 0 is connected, any other
// value a failed or lost connection.
tcp_state_step on_tcp_report(tcp_proxy_reports& reports, int32_t result, bool logged_in, bool action_running);

}  // namespace quorvex
