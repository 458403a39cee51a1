/*
 * Turns each connection report into a login, a quit or nothing, judging it against the previous
 * report.
 */
#include "service/session/tcp_state.h"

namespace quorvex {

tcp_state_step on_tcp_report(tcp_proxy_reports& reports, int32_t result, bool logged_in, bool action_running)
{
    // Both are worked out before the record is overwritten below.
    const bool first = !reports.reported;
    const bool lost = result != 0 && reports.connected;
    reports.reported = true;
    reports.connected = result == 0;

    if (logged_in) return lost ? tcp_state_step::quit : tcp_state_step::none;
    return first && !action_running ? tcp_state_step::start_login : tcp_state_step::none;
}

}  // namespace quorvex
