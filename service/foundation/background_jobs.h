#pragma once
// Short jobs on threads of their own (a dial check, an SMS post) that report back to objects the
// service owns. They are counted, so that the service can wait for them before it takes those
// objects down instead of leaving a thread to call into freed memory.

#include <chrono>
#include <functional>

namespace quorvex {

void start_background_job(std::function<void()> job);

// Waits until every started job has ended or the bound has passed; true when none is left.
bool wait_for_background_jobs(std::chrono::milliseconds bound);

}  // namespace quorvex
