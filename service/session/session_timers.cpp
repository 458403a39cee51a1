/*
 * Keeps one process-wide pointer to the timer backend in use, which starts at the timer service
 * and can be swapped at run time. on_loop_after wraps its callback so that an expiry passes
 * through run_on_loop and the work runs on the loop, whichever thread the backend fires on.
 */
#include "service/session/session_timers.h"

#include "service/foundation/Timer.h"
#include "service/session/ipccmsg_loop.h"

#include <atomic>
#include <utility>

namespace quorvex {
namespace {

class timer_service_backend : public timer_backend {
public:
    uint64_t add(uint32_t delay_ms, std::function<void()> callback) override
    {
        return Timer::add(delay_ms, std::move(callback));
    }
    void cancel(uint64_t id) override { Timer::cancel(id); }
};

timer_service_backend g_timer_service;
std::atomic<timer_backend*> g_backend{&g_timer_service};

}  // namespace

timer_backend& session_timers() { return *g_backend.load(); }

// Null is turned into the built-in backend, so the stored pointer is never null and session_timers
// can dereference it unchecked.
void set_session_timers(timer_backend* backend) { g_backend = backend != nullptr ? backend : &g_timer_service; }

void run_on_loop(ipccmsg_loop* loop, std::function<void()> fn)
{
    if (loop != nullptr) {
        loop->run_in_loop(std::move(fn));
    } else {
        fn();
    }
}

uint64_t on_loop_after(ipccmsg_loop* loop, uint32_t delay_ms, std::function<void()> fn)
{
    return session_timers().add(delay_ms, [loop, fn = std::move(fn)] { run_on_loop(loop, fn); });
}

}  // namespace quorvex
