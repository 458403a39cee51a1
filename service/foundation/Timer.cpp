/*
 * Keeps pending timers in two maps under one lock: waiting_, sorted by deadline, tells what falls
 * due next, and live_ tells whether an id may still run. An added timer sits in both. When due it
 * leaves waiting_ and its closure goes to the dispatcher; running that closure or cancelling the
 * id takes it out of live_. The worker loop and the timerfd handler share the same dispatch step.
 * The start mutex keeps start and stop from overlapping.
 */
#include "service/foundation/Timer.h"

#include "platform/crash_dump.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>

namespace quorvex {

timer_service::timer_service(time_source now) : now_(now) {}

timer_service::~timer_service() { stop(); }

int timer_service::start(dispatcher dispatch)
{
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    std::lock_guard<std::mutex> lock(list_mutex_);
    if (running_) return -1;
    if (!dispatch) return -2;
    running_ = true;
    dispatch_ = std::move(dispatch);
    // The new thread blocks on the list mutex in run until this method returns, so it finds
    // running_ and dispatch_ set.
    worker_ = std::thread(&timer_service::run, this);
    return 0;
}

int timer_service::start(dispatcher dispatch, fd_watcher& watcher)
{
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        if (running_) return -1;
        if (!dispatch) return -2;
        timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (timer_fd_ < 0) return kNoTimerFd;
        running_ = true;
        dispatch_ = std::move(dispatch);
        watcher_ = &watcher;
        arm_locked();  // entries added while stopped
    }
    watcher.watch(timer_fd_, [this] { on_timer_fd(); });
    return 0;
}

int timer_service::stop()
{
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    fd_watcher* watcher = nullptr;
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        if (!running_) return -1;
        running_ = false;
        watcher = std::exchange(watcher_, nullptr);
        wake_.notify_one();
    }
    // run needs the list mutex to see running_ false and leave, so joining while holding it would
    // deadlock. The start mutex is still held, so no start can replace worker_ meanwhile.
    if (watcher == nullptr) {
        worker_.join();
        return 0;
    }
    // Unwatched before the close, since the system may give a closed descriptor's number to
    // another file.
    watcher->unwatch(timer_fd_);
    ::close(timer_fd_);
    timer_fd_ = -1;
    return 0;
}

uint64_t timer_service::add(uint32_t delay_ms, callback fn)
{
    if (!fn) return 0;
    std::lock_guard<std::mutex> lock(list_mutex_);
    const clock::time_point deadline = now_() + std::chrono::milliseconds(delay_ms);
    const uint64_t id = next_id_++;
    // 0 is the answer for a refused callback, so a wrapped counter skips it.
    if (next_id_ == 0) next_id_ = 1;
    const auto placed = waiting_.emplace(slot{deadline, id}, std::move(fn)).first;
    live_.emplace(id, live{deadline, false});
    // The worker or the timerfd waits for the earliest deadline; only a new earliest one changes that.
    if (placed == waiting_.begin()) {
        wake_.notify_one();
        arm_locked();
    }
    return id;
}

uint64_t timer_service::cancel(uint64_t id)
{
    std::lock_guard<std::mutex> lock(list_mutex_);
    const auto found = live_.find(id);
    if (found == live_.end()) return 0;
    // An unfired timer still has its slot, so waiting_ cannot be empty here. A fired one has only
    // its live_ entry, and erasing that makes its queued closure do nothing.
    if (!found->second.fired) {
        const slot place{found->second.deadline, id};
        const bool earliest = waiting_.begin()->first == place;
        waiting_.erase(place);
        // The worker is not woken: it wakes at the old deadline at the latest and works out a new
        // wait.
        if (earliest) arm_locked();
    }
    live_.erase(found);
    return id;
}

void timer_service::run()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    std::unique_lock<std::mutex> lock(list_mutex_);
    while (running_) {
        const clock::time_point now = now_();
        dispatch_due_locked(now);
        // Long waits are taken in parts: a deadline 25 s off is reached by sleeps of about 10, 10
        // and 5 s.
        clock::time_point wake = now + kLongestSleep;
        if (!waiting_.empty()) wake = std::min(wake, waiting_.begin()->first.first);
        wake_.wait_for(lock, wake - now);
    }
}

void timer_service::on_timer_fd()
{
    // Reading clears the descriptor's readable state. The count itself is not needed, as due
    // timers are found by deadline.
    uint64_t expirations = 0;
    (void)!::read(timer_fd_, &expirations, sizeof expirations);
    std::lock_guard<std::mutex> lock(list_mutex_);
    if (!running_) return;
    dispatch_due_locked(now_());
    arm_locked();
}

void timer_service::dispatch_due_locked(clock::time_point now)
{
    while (!waiting_.empty() && waiting_.begin()->first.first <= now) {
        const auto due = waiting_.begin();
        const uint64_t id = due->first.second;
        live_[id].fired = true;
        dispatch_([this, id, fn = std::move(due->second)] { run_closure(id, fn); });
        waiting_.erase(due);
    }
}

// Relative to the timers' own clock; a deadline already passed is 1 ns away, as 0 would disarm.
void timer_service::arm_locked()
{
    if (watcher_ == nullptr) return;
    // Left all zero for an empty list, which disarms the timerfd. A delay of 2.5 s becomes tv_sec
    // 2 and tv_nsec 500000000.
    itimerspec when{};
    if (!waiting_.empty()) {
        const auto delay = std::max<clock::duration>(waiting_.begin()->first.first - now_(), std::chrono::nanoseconds(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
        when.it_value.tv_sec = static_cast<time_t>(seconds.count());
        when.it_value.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(delay - seconds).count());
    }
    ::timerfd_settime(timer_fd_, 0, &when, nullptr);
}

void timer_service::run_closure(uint64_t id, const callback& fn)
{
    {
        // Either cancel or this erase removes the entry, never both, so a cancel that returns the
        // id means the callback will not start.
        std::lock_guard<std::mutex> lock(list_mutex_);
        if (live_.erase(id) == 0) return;  // cancelled after it fell due
    }
    fn();  // outside the lock: it may add and cancel timers
}

timer_service& Timer::instance()
{
    static timer_service service;
    return service;
}

int Timer::start(timer_service::dispatcher dispatch) { return instance().start(std::move(dispatch)); }
int Timer::start(timer_service::dispatcher dispatch, fd_watcher& watcher)
{
    return instance().start(std::move(dispatch), watcher);
}
uint64_t Timer::add(uint32_t delay_ms, timer_service::callback fn) { return instance().add(delay_ms, std::move(fn)); }
uint64_t Timer::cancel(uint64_t id) { return cancel_entry(id); }
uint64_t Timer::cancel_entry(uint64_t id) { return instance().cancel(id); }
int Timer::stop() { return instance().stop(); }

}  // namespace quorvex
