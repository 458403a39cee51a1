/*
 * Checks that waiting for background jobs ends once the started jobs have run, and gives up at its
 * bound while they are held.
 */
#include "service/foundation/background_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace quorvex {
namespace {

using std::chrono::milliseconds;

TEST(BackgroundJobs, WaitEndsWhenEveryJobHasEnded)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The jobs keep a reference to this local, so they have to end before the test returns.
    std::atomic<int> finished{0};
    for (int i = 0; i < 3; ++i) {
        start_background_job([released, &finished] {
            released.wait();
            ++finished;
        });
    }
    // Held jobs keep the wait from ending: it gives up at its bound.
    EXPECT_FALSE(wait_for_background_jobs(milliseconds(50)));
    release.set_value();
    EXPECT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    EXPECT_EQ(finished.load(), 3);
}

TEST(BackgroundJobs, WaitWithNoJobsReturnsAtOnce)
{
    EXPECT_TRUE(wait_for_background_jobs(milliseconds(0)));
}

}  // namespace
}  // namespace quorvex
