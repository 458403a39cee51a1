/*
 * Drives the timer service with a small queue in place of the program's message loop. The
 * service's worker hands due closures to the dispatcher, and the test thread runs them one at a
 * time, so callbacks execute on the test thread and can change local variables without a lock.
 * Tests about equal or shuffled deadlines inject a fake clock, which moves only when they advance
 * it; the others use the service's default clock. A service has to be started before closures
 * arrive.
 */
#include "service/foundation/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <utility>
#include <vector>

using quorvex::timer_service;
using namespace std::chrono_literals;

namespace {

// Stands in for the message loop: the dispatcher queues closures, the test thread runs them.
class test_loop {
public:
    timer_service::dispatcher dispatcher()
    {
        // The returned closure holds a pointer to this loop, so the loop must outlive the running
        // timer service; the tests therefore declare it first.
        return [this](timer_service::callback closure) {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(closure));
            ready_.notify_one();
        };
    }

    // Waits for the next closure (the limit only guards against a hang) and runs it.
    bool run_next()
    {
        timer_service::callback task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate covers a closure queued before the wait began as well as spurious
            // wakeups. False means that nothing arrived within five seconds.
            if (!ready_.wait_for(lock, 5s, [this] { return !tasks_.empty(); })) return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs after the mutex is released, so that the worker can queue further closures while
        // this one executes.
        task();
        return true;
    }

    size_t queued()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return tasks_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<timer_service::callback> tasks_;
};

// Atomic because the test thread advances it while the worker may be reading it through fake_now.
std::atomic<int64_t> g_fake_ms{0};
timer_service::clock::time_point fake_now() { return timer_service::clock::time_point(std::chrono::milliseconds(g_fake_ms)); }

}  // namespace

TEST(Timer, DueCallbacksRunInDeadlineOrderWithIdsFromOne)
{
    test_loop loop;
    timer_service timers;
    ASSERT_EQ(timers.start(loop.dispatcher()), 0);
    std::string order;
    // The refused callback uses up no id: the next timer still gets 1. Ids follow the order of
    // adding, not the deadlines.
    EXPECT_EQ(timers.add(5, nullptr), 0u) << "an empty callback is refused";
    EXPECT_EQ(timers.add(40, [&] { order += "c"; }), 1u);
    EXPECT_EQ(timers.add(20, [&] { order += "b"; }), 2u);
    EXPECT_EQ(timers.add(0, [&] { order += "a"; }), 3u) << "a delay of 0 is accepted";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.run_next());
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(timers.stop(), 0);
}

TEST(Timer, EqualDeadlinesFallDueInTheOrderAdded)
{
    g_fake_ms = 1000;
    test_loop loop;
    timer_service timers(fake_now);
    ASSERT_EQ(timers.start(loop.dispatcher()), 0);
    std::string order;
    timers.add(5, [&] { order += "1"; });
    timers.add(5, [&] { order += "2"; });
    timers.add(0, [&] { order += "0"; });
    ASSERT_TRUE(loop.run_next());
    EXPECT_EQ(order, "0") << "a delay of 0 falls due at once, the others wait for the clock";
    // Both remaining deadlines are 1005 and are now reached. No timer call follows, so the worker
    // has to notice the new time by itself.
    g_fake_ms += 5;
    ASSERT_TRUE(loop.run_next());
    ASSERT_TRUE(loop.run_next());
    EXPECT_EQ(order, "012");
    timers.stop();
}

TEST(Timer, CancelledTimerNeverRuns)
{
    test_loop loop;
    timer_service timers;
    ASSERT_EQ(timers.start(loop.dispatcher()), 0);
    bool ran = false;
    const uint64_t waiting = timers.add(60000, [&] { ran = true; });
    EXPECT_EQ(timers.cancel(waiting), waiting);
    EXPECT_EQ(timers.cancel(waiting), 0u);
    EXPECT_EQ(timers.cancel(12345), 0u);

    const uint64_t due = timers.add(0, [&] { ran = true; });
    while (loop.queued() == 0) std::this_thread::yield();  // handed to the loop, not yet run
    // The closure is already in the queue and cannot be withdrawn, so cancelling must make it do
    // nothing when it is run. The loop therefore still delivers it, while ran stays false.
    EXPECT_EQ(timers.cancel(due), due);
    ASSERT_TRUE(loop.run_next());
    EXPECT_FALSE(ran);
    timers.stop();
}

TEST(Timer, EarlierTimerWakesAWorkerAsleepForALaterOne)
{
    test_loop loop;
    timer_service timers;
    ASSERT_EQ(timers.start(loop.dispatcher()), 0);
    bool ran = false;
    timers.add(60000, [] {});
    std::this_thread::sleep_for(20ms);  // the worker is asleep until the first deadline
    // run_next gives up after five seconds, so a worker that slept on towards the 60-second
    // deadline would fail here.
    timers.add(1, [&] { ran = true; });
    ASSERT_TRUE(loop.run_next()) << "the worker went on sleeping";
    EXPECT_TRUE(ran);
    timers.stop();
}

TEST(Timer, CancellingAmongManyKeepsTheOthersInDeadlineOrder)
{
    g_fake_ms = 1000;
    test_loop loop;
    timer_service timers(fake_now);
    ASSERT_EQ(timers.start(loop.dispatcher()), 0);
    std::vector<int> ran;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 200; ++i) {
        // Since 37 and 100 have no common factor, 200 timers use each delay from 1 to 100 exactly
        // twice: timers 0 and 100 both get 1, timers 1 and 101 both get 38.
        const int delay = 1 + (i * 37) % 100;  // shuffled, with equal deadlines; none due before the clock moves
        ids.push_back(timers.add(static_cast<uint32_t>(delay), [&ran, i] { ran.push_back(i); }));
    }
    for (int i = 0; i < 200; i += 3) EXPECT_EQ(timers.cancel(ids[static_cast<size_t>(i)]), ids[static_cast<size_t>(i)]);

    std::vector<std::pair<int, int>> expected;  // delay, order added
    for (int i = 0; i < 200; ++i) {
        if (i % 3 != 0) expected.emplace_back(1 + (i * 37) % 100, i);
    }
    // Pairs sort by delay first and then by index, which is the order required for equal
    // deadlines.
    std::sort(expected.begin(), expected.end());
    // Passes the longest delay of 100, so the survivors fall due together and only the service's
    // own ordering can separate them.
    g_fake_ms += 101;
    for (size_t n = 0; n < expected.size(); ++n) ASSERT_TRUE(loop.run_next());
    ASSERT_EQ(ran.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(ran[n], expected[n].second) << n;
    EXPECT_EQ(loop.queued(), 0u);
    timers.stop();
}

TEST(Timer, CallbackMayArmItsNextTimer)
{
    test_loop loop;
    timer_service timers;
    ASSERT_EQ(timers.start(loop.dispatcher()), 0);
    std::vector<uint64_t> ids;
    // Captures itself by reference to pass itself on. The first two runs find one and two ids and
    // add another; the third finds three and ends the chain.
    std::function<void()> tick = [&] {
        if (ids.size() < 3) ids.push_back(timers.add(1, tick));
    };
    ids.push_back(timers.add(1, tick));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loop.run_next());
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(timers.stop(), 0);
}

TEST(Timer, StartAndStopResults)
{
    test_loop loop;
    timer_service timers;
    EXPECT_EQ(timers.stop(), -1);
    // A refused start leaves the service stopped, which is why the next one succeeds.
    EXPECT_EQ(timers.start(nullptr), -2);
    EXPECT_EQ(timers.start(loop.dispatcher()), 0);
    EXPECT_EQ(timers.start(loop.dispatcher()), -1);
    EXPECT_EQ(timers.stop(), 0);
    EXPECT_EQ(timers.stop(), -1);
}

TEST(Timer, EntriesWaitWhileStopped)
{
    test_loop loop;
    timer_service timers;
    bool ran = false;
    timers.add(0, [&] { ran = true; });
    EXPECT_EQ(loop.queued(), 0u) << "no worker, nothing falls due";
    ASSERT_EQ(timers.start(loop.dispatcher()), 0);
    ASSERT_TRUE(loop.run_next());
    EXPECT_TRUE(ran);
    timers.stop();
}

TEST(Timer, ProcessWideInstanceRunsThroughItsDispatcher)
{
    test_loop loop;
    ASSERT_EQ(quorvex::Timer::start(loop.dispatcher()), 0);
    bool ran = false;
    const uint64_t cancelled = quorvex::Timer::add(60000, [&] { ran = true; });
    EXPECT_EQ(quorvex::Timer::cancel(cancelled), cancelled);
    EXPECT_NE(quorvex::Timer::add(0, [&] { ran = true; }), 0u);
    ASSERT_TRUE(loop.run_next());
    EXPECT_TRUE(ran);
    // This instance outlives the test, so it must be stopped before the local loop its dispatcher
    // points to is destroyed.
    EXPECT_EQ(quorvex::Timer::stop(), 0);
}
