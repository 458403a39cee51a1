#pragma once
// A clock for the session's timers that moves only when the test says so. Like the real timer
// service, it takes timers from any thread.

#include "service/session/session_timers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace session_test {

class manual_timers : public quorvex::timer_backend {
public:
    manual_timers() { quorvex::set_session_timers(this); }
    ~manual_timers() override { quorvex::set_session_timers(nullptr); }

    uint64_t add(uint32_t delay_ms, std::function<void()> callback) override
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const uint64_t id = next_id_++;
        due_.emplace(std::make_pair(now_ + delay_ms, id), std::move(callback));
        return id;
    }

    void cancel(uint64_t id) override
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (auto it = due_.begin(); it != due_.end(); ++it) {
            if (it->first.second == id) {
                due_.erase(it);
                return;
            }
        }
    }

    // Runs every callback that falls due within ms, in deadline order, moving the clock as it goes.
    void advance(uint64_t ms)
    {
        std::unique_lock<std::mutex> hold(lock_);
        const uint64_t end = now_ + ms;
        while (!due_.empty() && due_.begin()->first.first <= end) {
            auto it = due_.begin();
            now_ = it->first.first;
            std::function<void()> fn = std::move(it->second);
            due_.erase(it);
            hold.unlock();  // the callback may add or cancel timers
            fn();
            hold.lock();
        }
        now_ = end;
    }

    size_t pending() const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return due_.size();
    }

private:
    mutable std::mutex lock_;
    uint64_t now_ = 0;
    uint64_t next_id_ = 1;
    std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> due_;
};

}  // namespace session_test
