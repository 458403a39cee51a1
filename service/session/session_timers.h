#pragma once
// Where the session's one-shot timers go. The service uses the process's timer service; unit tests
// put in a clock of their own and move it by hand, so that 5 s and 32 s waits take no time.

#include <cstdint>
#include <functional>

namespace quorvex {

class ipccmsg_loop;

class timer_backend {
public:
    virtual ~timer_backend() = default;
    // The id of a one-shot entry (0 when refused); the callback is due after delay_ms.
    virtual uint64_t add(uint32_t delay_ms, std::function<void()> callback) = 0;
    virtual void cancel(uint64_t id) = 0;
};

timer_backend& session_timers();
// Replaces the backend; nullptr puts the timer service back.
void set_session_timers(timer_backend* backend);

// Runs fn on the agent's loop (at once on its thread, else posted); without a loop, as unit tests
// drive actions, at once.
void run_on_loop(ipccmsg_loop* loop, std::function<void()> fn);
// A session timer whose callback runs on the loop; the timer's id.
uint64_t on_loop_after(ipccmsg_loop* loop, uint32_t delay_ms, std::function<void()> fn);

}  // namespace quorvex
