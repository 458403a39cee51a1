/*
 * Runs each job on a detached thread and counts those still running, so that a caller can wait for
 * the count to reach zero without holding thread handles.
 */
#include "service/foundation/background_jobs.h"

#include "platform/crash_dump.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace quorvex {
namespace {

struct job_count {
    std::mutex lock;
    std::condition_variable ended;
    size_t running = 0;
};

// Never destroyed: a job may still end while the program's statics go.
job_count& jobs()
{
    static job_count* const count = new job_count;
    return *count;
}

}  // namespace

void start_background_job(std::function<void()> job)
{
    job_count& count = jobs();
    {
        const std::lock_guard<std::mutex> hold(count.lock);
        // Counted before the thread exists, so a wait that begins right after this call already
        // sees the job.
        ++count.running;
    }
    std::thread([&count, job = std::move(job)] {
        {
            const platform::crash_dump::thread_signal_stack signal_stack;
            job();
        }
        const std::lock_guard<std::mutex> hold(count.lock);
        --count.running;
        count.ended.notify_all();
    }).detach();
}

bool wait_for_background_jobs(std::chrono::milliseconds bound)
{
    job_count& count = jobs();
    std::unique_lock<std::mutex> hold(count.lock);
    // The count is tested before sleeping: with no job running this returns true at once, even for
    // a zero bound.
    return count.ended.wait_for(hold, bound, [&count] { return count.running == 0; });
}

}  // namespace quorvex
