#include "service/foundation/Timer.h"

#include "platform/crash_dump.h"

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
    worker_ = std::thread(&timer_service::run, this);
    return 0;
}

int timer_service::stop()
{
    std::lock_guard<std::mutex> start_lock(start_mutex_);
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        if (!running_) return -1;
        running_ = false;
        wake_.notify_one();
    }
    worker_.join();
    return 0;
}

uint64_t timer_service::add(uint32_t delay_ms, callback fn)
{
    if (!fn) return 0;
    std::lock_guard<std::mutex> lock(list_mutex_);
    const clock::time_point deadline = now_() + std::chrono::milliseconds(delay_ms);
    const uint64_t id = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
    const auto placed = waiting_.emplace(slot{deadline, id}, std::move(fn)).first;
    live_.emplace(id, live{deadline, false});
    // The worker sleeps until the earliest deadline; only a new earliest one changes that.
    if (placed == waiting_.begin()) wake_.notify_one();
    return id;
}

uint64_t timer_service::cancel(uint64_t id)
{
    std::lock_guard<std::mutex> lock(list_mutex_);
    const auto found = live_.find(id);
    if (found == live_.end()) return 0;
    if (!found->second.fired) waiting_.erase(slot{found->second.deadline, id});
    live_.erase(found);
    return id;
}

void timer_service::run()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    std::unique_lock<std::mutex> lock(list_mutex_);
    while (running_) {
        const clock::time_point now = now_();
        while (!waiting_.empty() && waiting_.begin()->first.first <= now) {
            const auto due = waiting_.begin();
            const uint64_t id = due->first.second;
            live_[id].fired = true;
            dispatch_([this, id, fn = std::move(due->second)] { run_closure(id, fn); });
            waiting_.erase(due);
        }
        clock::time_point wake = now + kLongestSleep;
        if (!waiting_.empty()) wake = std::min(wake, waiting_.begin()->first.first);
        wake_.wait_for(lock, wake - now);
    }
}

void timer_service::run_closure(uint64_t id, const callback& fn)
{
    {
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
uint64_t Timer::add(uint32_t delay_ms, timer_service::callback fn) { return instance().add(delay_ms, std::move(fn)); }
uint64_t Timer::cancel(uint64_t id) { return cancel_entry(id); }
uint64_t Timer::cancel_entry(uint64_t id) { return instance().cancel(id); }
int Timer::stop() { return instance().stop(); }

}  // namespace quorvex
