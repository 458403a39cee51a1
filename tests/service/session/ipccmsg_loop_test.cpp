#include "service/session/ipccmsg_loop.h"

#include "service/foundation/Timer.h"
#include "service/foundation/public/log_capture.h"
#include "service/protocol/state_names.h"
#include "support/loop_thread.h"
#include "support/thread_count.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using quorvex::ipccmsg_loop;

namespace {

std::unique_ptr<char[]> bytes(const char* text)
{
    std::unique_ptr<char[]> b(new char[std::strlen(text) + 1]);
    std::strcpy(b.get(), text);
    return b;
}

}  // namespace

// Tasks from two threads run one at a time, each thread's in the order it posted them.
TEST(IpccmsgLoop, TasksFromTwoThreadsRunInQueueOrderOneAtATime)
{
    ipccmsg_loop loop;
    constexpr int kEach = 2000;
    std::vector<int> seen;
    std::atomic<int> inside{0};
    bool overlapped = false;
    auto poster = [&](int base) {
        for (int i = 0; i < kEach; ++i) {
            loop.post([&, v = base + i] {
                if (inside.fetch_add(1) != 0) overlapped = true;
                seen.push_back(v);
                inside.fetch_sub(1);
            });
        }
    };
    std::thread a(poster, 0);
    std::thread b(poster, 100000);
    a.join();
    b.join();
    loop.post(nullptr);
    loop.run();

    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 2u * kEach);
    int last_a = -1, last_b = 99999;
    for (int v : seen) {
        int& last = v < 100000 ? last_a : last_b;
        EXPECT_GT(v, last);
        last = v;
    }
}

TEST(IpccmsgLoop, RunInLoopRunsAtOnceOnTheLoopThreadAndQueuesFromOthers)
{
    ipccmsg_loop loop;
    bool ran = false;
    loop.run_in_loop([&] { ran = true; });
    EXPECT_TRUE(ran);  // the test thread built the loop

    std::atomic<bool> ran_elsewhere{false};
    std::thread other([&] { loop.run_in_loop([&] { ran_elsewhere = true; }); });
    other.join();
    EXPECT_FALSE(ran_elsewhere);
    loop.post(nullptr);
    loop.run();
    EXPECT_TRUE(ran_elsewhere);
}

// The stop request ends the loop after the tasks ahead of it; those behind it never run.
TEST(IpccmsgLoop, EmptyTaskStopsTheLoop)
{
    ipccmsg_loop loop;
    int ran = 0;
    loop.post([&] { ++ran; });
    loop.post(nullptr);
    loop.post([&] { ran += 100; });
    loop.run();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(loop.running());
}

TEST(IpccmsgLoop, MessagesBeforeAHandlerAreDiscarded)
{
    ipccmsg_loop loop;
    loop.on_transport_msg(nullptr, 7, 5, bytes("early"), 6, 0, 0);
    std::vector<std::string> got;
    loop.set_handler([&](const std::shared_ptr<quorvex::transport_client>&, int32_t, int32_t, const char* data,
                         int32_t, uint32_t, uint16_t) { got.emplace_back(data); });
    loop.on_transport_msg(nullptr, 7, 5, bytes("late"), 5, 0, 0);
    loop.post(nullptr);
    loop.run();
    EXPECT_EQ(got, std::vector<std::string>{"late"});
}

// Past the bound, received messages are dropped and counted; other tasks still queue.
TEST(IpccmsgLoop, BoundedQueueDropsMessagesNotTasks)
{
    log_capture log;
    ipccmsg_loop loop(3);
    std::vector<std::string> got;
    loop.set_handler([&](const std::shared_ptr<quorvex::transport_client>&, int32_t, int32_t, const char* data,
                         int32_t, uint32_t, uint16_t) { got.emplace_back(data); });
    for (const char* m : {"m1", "m2", "m3", "m4", "m5"}) loop.on_transport_msg(nullptr, 7, 5, bytes(m), 3, 0, 0);
    bool task_ran = false;
    loop.post([&] { task_ran = true; });
    EXPECT_EQ(loop.dropped_messages(), 2u);
    // Counted in the log without a line for every drop.
    EXPECT_NE(log.lines().find("message queue full, message dropped, dropped in all: 1"), std::string::npos);
    EXPECT_EQ(log.lines().find("dropped in all: 2"), std::string::npos);

    loop.post(nullptr);
    loop.run();
    EXPECT_EQ(got, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_TRUE(task_ran);

    // Served messages free their places.
    loop.on_transport_msg(nullptr, 7, 5, bytes("m6"), 3, 0, 0);
    loop.post(nullptr);
    loop.run();
    EXPECT_EQ(got.back(), "m6");
    EXPECT_EQ(loop.dropped_messages(), 2u);
}

// A handler that throws loses its message, logged by name at ERROR, and the loop goes on.
TEST(IpccmsgLoop, HandlerThatThrowsDropsOnlyItsMessage)
{
    log_capture log;
    ipccmsg_loop loop;
    std::vector<std::string> got;
    loop.set_handler([&](const std::shared_ptr<quorvex::transport_client>&, int32_t, int32_t msg_type,
                         const char* data, int32_t, uint32_t, uint16_t) {
        if (msg_type == 5) throw std::runtime_error("append to a string");
        if (msg_type == 6) throw 42;
        got.emplace_back(data);
    });
    loop.on_transport_msg(nullptr, 7, 5, bytes("m1"), 3, 0, 0);
    loop.on_transport_msg(nullptr, 7, 6, bytes("m2"), 3, 0, 0);
    loop.on_transport_msg(nullptr, 7, 0, bytes("m3"), 3, 0, 0);
    loop.post(nullptr);
    loop.run();

    EXPECT_EQ(got, std::vector<std::string>{"m3"});
    EXPECT_NE(log.lines().find("ERROR"), std::string::npos);
    EXPECT_NE(log.lines().find("handler of " + quorvex::msg_name(7, 5) + " threw, message dropped: append to a string"),
              std::string::npos);
    EXPECT_NE(log.lines().find("handler of " + quorvex::msg_name(7, 6) + " threw, message dropped"),
              std::string::npos);
}

// Timer callbacks reach the loop through run_in_loop; a zero-delay timer runs at a later turn, not
// inside the call that armed it.
TEST(IpccmsgLoop, ZeroDelayTimerRunsAtTheNextTurn)
{
    ipccmsg_loop loop;
    quorvex::timer_service timers;
    ASSERT_EQ(timers.start([&](quorvex::timer_service::callback due) { loop.run_in_loop(std::move(due)); }), 0);
    bool ran = false;
    loop.post([&] {
        ASSERT_NE(timers.add(0, [&] {
            ran = true;
            loop.post(nullptr);
        }), 0u);
        EXPECT_FALSE(ran);
    });
    loop.run();
    EXPECT_TRUE(ran);
    timers.stop();
}

// In the service the loop itself waits for the deadlines (a timerfd among its descriptors): the due
// callbacks run on the loop thread in deadline order, a cancelled one not at all, a timer armed
// before the start or from another thread included, and no thread is started for them.
TEST(IpccmsgLoop, TimersWatchedByTheLoopRunOnItWithNoThreadOfTheirOwn)
{
    ipccmsg_loop loop;
    quorvex::timer_service timers;
    std::vector<std::string> ran;
    const auto note = [&](const char* name) {
        EXPECT_TRUE(loop.in_loop_thread()) << name;
        ran.emplace_back(name);
    };
    timers.add(0, [&] { note("armed before the start"); });
    const size_t threads = thread_count();
    ASSERT_EQ(timers.start([&](quorvex::timer_service::callback due) { loop.post(std::move(due)); }, loop), 0);
    EXPECT_EQ(thread_count(), threads);
    EXPECT_EQ(timers.start([](quorvex::timer_service::callback) {}, loop), -1);

    const uint64_t cancelled = timers.add(1, [&] { note("cancelled"); });
    timers.add(30, [&] {
        note("second");
        std::thread([&] {
            timers.add(1, [&] {
                note("from another thread");
                loop.post(nullptr);
            });
        }).join();
    });
    timers.add(60000, [&] { note("far off"); });
    timers.add(1, [&] { note("first"); });
    EXPECT_EQ(timers.cancel(cancelled), cancelled);
    loop.run();

    EXPECT_EQ(ran, (std::vector<std::string>{"armed before the start", "first", "second", "from another thread"}));
    EXPECT_EQ(timers.stop(), 0);
    EXPECT_EQ(timers.stop(), -1);
}

// A loop that always has another task waiting still looks at its descriptors: the timer fires.
TEST(IpccmsgLoop, ASteadyStreamOfTasksKeepsNoDueTimerOut)
{
    ipccmsg_loop loop;
    quorvex::timer_service timers;
    ASSERT_EQ(timers.start([&](quorvex::timer_service::callback due) { loop.post(std::move(due)); }, loop), 0);
    bool fired = false;
    timers.add(1, [&] { fired = true; });
    constexpr int kGiveUpAfter = 10000000;  // only ends the test when the timer never comes in
    int turns = 0;
    std::function<void()> busy = [&] { loop.post(fired || ++turns == kGiveUpAfter ? nullptr : busy); };
    loop.post(busy);
    loop.run();
    EXPECT_TRUE(fired);
    timers.stop();
}

namespace {

// Runs a task on the loop and waits for it: everything queued before it has run.
void drain(ipccmsg_loop& loop)
{
    std::promise<void> done;
    loop.post([&] { done.set_value(); });
    done.get_future().wait();
}

}  // namespace

// A watched descriptor's handler runs on the loop each time the descriptor is readable, the loop
// sleeping in between; once unwatched, it is not called again.
TEST(IpccmsgLoop, WatchedDescriptorsWakeTheLoopUntilUnwatched)
{
    loop_thread runner;
    ipccmsg_loop& loop = runner.loop();
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::atomic<int> calls{0};
    std::atomic<bool> on_loop{true};
    loop.watch(pipe_fds[0], [&] {
        char c = 0;
        while (::read(pipe_fds[0], &c, 1) == 1) {
        }
        if (!loop.in_loop_thread()) on_loop = false;
        ++calls;
    });
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
        for (int i = 0; i < 500 && calls < round; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(calls.load(), round);
    }
    drain(loop);
    EXPECT_EQ(calls.load(), 2) << "a drained descriptor does not call again";
    EXPECT_TRUE(on_loop);

    loop.unwatch(pipe_fds[0]);
    ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
    drain(loop);
    drain(loop);
    EXPECT_EQ(calls.load(), 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

// Unwatching from another thread waits for a handler that is running, so its owner may go at once.
TEST(IpccmsgLoop, UnwatchWaitsForARunningHandler)
{
    loop_thread runner;
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::promise<void> entered;
    std::atomic<bool> inside{false};
    runner.loop().watch(pipe_fds[0], [&] {
        char c = 0;
        while (::read(pipe_fds[0], &c, 1) == 1) {
        }
        inside = true;
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inside = false;
    });
    ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
    entered.get_future().wait();
    runner.loop().unwatch(pipe_fds[0]);
    EXPECT_FALSE(inside.load());
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}
