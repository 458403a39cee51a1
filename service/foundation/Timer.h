#pragma once
// One-shot timers. A worker thread watches the deadlines but never runs a callback: it hands each due
// callback, wrapped in a closure, to the dispatcher given at start (in the service the message loop's
// run_in_loop), so callbacks run on the dispatcher's thread. A timer cancelled before its closure runs
// does not run at all. Deadlines follow a monotonic clock: moving the wall clock moves no timer.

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

    explicit timer_service(time_source now = clock::now);
    ~timer_service();  // stops the worker; entries left are dropped without being called
    timer_service(const timer_service&) = delete;
    timer_service& operator=(const timer_service&) = delete;

    int start(dispatcher dispatch);                // 0; -1 when running; -2 for an empty dispatcher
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
    void run_closure(uint64_t id, const callback& fn);

    const time_source now_;
    std::map<slot, callback> waiting_;          // by deadline
    std::unordered_map<uint64_t, live> live_;  // every timer added and neither run nor cancelled
    std::mutex list_mutex_;
    uint64_t next_id_ = 1;
    std::thread worker_;
    bool running_ = false;
    std::condition_variable wake_;
    dispatcher dispatch_;
    std::mutex start_mutex_;  // taken before the list mutex
};

// The service's one timer service.
class Timer {
public:
    static int start(timer_service::dispatcher dispatch);
    static uint64_t add(uint32_t delay_ms, timer_service::callback fn);
    static uint64_t cancel(uint64_t id);
    static uint64_t cancel_entry(uint64_t id);
    static int stop();

private:
    static timer_service& instance();
};

}  // namespace quorvex
