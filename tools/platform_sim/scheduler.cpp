/*
 * Runs jobs on one thread in order of due time: after() and run() share the job map under one
 * mutex, and the condition variable wakes the loop for a new job or a stop.
 */
#include "tools/platform_sim/scheduler.h"

namespace platform_sim {

scheduler::scheduler() : thread_([this] { run(); }) {}

scheduler::~scheduler()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void scheduler::after(std::chrono::milliseconds delay, std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    wake_.notify_all();
}

void scheduler::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (jobs_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto due = jobs_.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            // A job added with an earlier time ends this wait, and the loop looks at the first
            // entry again.
            wake_.wait_until(lock, due);
            continue;
        }
        std::function<void()> job = std::move(jobs_.begin()->second);
        jobs_.erase(jobs_.begin());
        // The lock is released while the job runs, so a job may call after() itself without
        // deadlocking.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace platform_sim
