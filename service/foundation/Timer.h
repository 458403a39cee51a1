#pragma once
// One-shot timers. Whatever watches the deadlines never runs a callback: it hands each due callback,
// wrapped in a closure, to the dispatcher given at start, so callbacks run on the dispatcher's thread.
// A timer cancelled before its closure runs does not run at all. Deadlines follow a monotonic clock:
// moving the wall clock moves no timer.
//
// The deadlines are watched either by a worker thread of the timers' own, or, for a process that has
// a loop waiting on descriptors (the service), by that loop: it waits on a timerfd armed for the
// earliest deadline and costs no thread.

#include "service/foundation/fd_watcher.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace quorvex {

class timer_service {
public:
    using callback = std::function<void()>;
    // Called with the list lock held: it must only queue the closure and return.
    using dispatcher = std::function<void(callback)>;
    using clock = std::chrono::steady_clock;
    using time_source = clock::time_point (*)();

    static constexpr std::chrono::seconds kLongestSleep{10};
    static constexpr int kNoTimerFd = -3;

    explicit timer_service(time_source now = clock::now);
    ~timer_service();  // stops the worker; entries left are dropped without being called
    timer_service(const timer_service&) = delete;
    timer_service& operator=(const timer_service&) = delete;

    int start(dispatcher dispatch);                // 0; -1 when running; -2 for an empty dispatcher
    // No worker: the watcher's thread hands the due closures out. The dispatcher must queue them for
    // a later turn (a post), since it is called on that thread with the list lock held.
    // As start; kNoTimerFd when no timerfd can be made.
    int start(dispatcher dispatch, fd_watcher& watcher);
    uint64_t add(uint32_t delay_ms, callback fn);  // the id (from 1 up); 0 for an empty callback
    uint64_t cancel(uint64_t id);                  // the id when an entry was removed, else 0
    int stop();                                    // 0; -1 when not running

private:
    // Ids rise, so equal deadlines fall due in the order added.
    using slot = std::pair<clock::time_point, uint64_t>;
    // A timer not yet run: its place while it waits; none once handed to the dispatcher.
    struct live {
        clock::time_point deadline;
        bool fired;
    };

    void run();
    void on_timer_fd();
    void dispatch_due_locked(clock::time_point now);
    void arm_locked();
    void run_closure(uint64_t id, const callback& fn);

    const time_source now_;
    std::map<slot, callback> waiting_;          // by deadline
    std::unordered_map<uint64_t, live> live_;  // every timer added and neither run nor cancelled
    std::mutex list_mutex_;
    uint64_t next_id_ = 1;
    std::thread worker_;
    fd_watcher* watcher_ = nullptr;  // instead of the worker; under list_mutex_
    int timer_fd_ = -1;              // the watcher's, armed for the earliest deadline
    bool running_ = false;
    std::condition_variable wake_;
    dispatcher dispatch_;
    std::mutex start_mutex_;  // taken before the list mutex
};

// The service's one timer service.
class Timer {
public:
    static int start(timer_service::dispatcher dispatch);
    static int start(timer_service::dispatcher dispatch, fd_watcher& watcher);
    static uint64_t add(uint32_t delay_ms, timer_service::callback fn);
    static uint64_t cancel(uint64_t id);
    static uint64_t cancel_entry(uint64_t id);
    static int stop();

private:
    static timer_service& instance();
};

}  // namespace quorvex
