/*
 * Drives an agent's toll-call and call-queue timers with a hand-moved clock and checks what they
 * send, log or leave armed. Nothing fires until advance() reaches a deadline, so a step of one
 * millisecond less proves that a timer is not early. Effects are read from the fixture: events to
 * the client in link.sent, requests to the ACD in acd.inbox, and entries still armed in
 * timers.pending(). An id of 0 in the agent's timer fields means that nothing is armed.
 */
#include "service/session/agent_timers.h"

#include "service/foundation/public/log_capture.h"
#include "service/protocol/agent_state_messages.h"
#include "service/session/agent_states.h"
#include "service/session/session_peers.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvex;
using namespace std::chrono_literals;
using session_test::agent_fixture;

TEST(TollTimers, DelayToMidnight)
{
    const struct {
        const char* login_time;
        int32_t seconds;
    } cases[] = {
        {"2026-12-14 23:59:30", 30},
        {"2026-12-14 00:00:00", 86400},
        {"2026-12-14 12:30:15", 41385},
        {"2026-12-14", -1},            // no time part
        {"2026-12-14 12:30", -1},      // fewer than three clock parts
        {"", -1},
        {"2026-12-14 25:00:00", -1},   // past the day's end
        {"2026-12-14 -99999999999:0:0", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(toll_exit_delay_seconds(c.login_time), c.seconds) << c.login_time;
}

TEST(TollTimers, ReminderAfterTwoHoursAndExitAtMidnight)
{
    agent_fixture f;
    log_capture log;
    // Kind 12 is the reminder and needs no login time; kind 13 is the exit, timed from the login
    // time. Five calls leave two entries, one for each of these kinds.
    f.agent->start_toll_timer(12, "");
    f.agent->start_toll_timer(12, "");  // armed again: the first entry is cancelled
    f.agent->start_toll_timer(13, "2026-12-14 23:59:30");
    f.agent->start_toll_timer(13, "2026-12-14 23:59:30");
    f.agent->start_toll_timer(11, "2026-12-14 23:59:30");  // no timer for other kinds
    EXPECT_EQ(f.timers.pending(), 2u);

    // The login time is 30 seconds before midnight, so the exit is due at 30000 ms.
    f.timers.advance(29'999);
    EXPECT_EQ(log.lines().find("on_toll_exit!"), std::string::npos);
    f.timers.advance(1);
    EXPECT_NE(log.lines().find("on_toll_exit!"), std::string::npos);
    EXPECT_EQ(f.agent->toll_timers[1], 0u);

    // The exit logs the agent out, and the logout cancels the reminder.
    EXPECT_EQ(f.timers.pending(), 0u);
}

TEST(TollTimers, ReminderAfterTwoHours)
{
    agent_fixture f;
    f.agent->start_toll_timer(12, "");
    // Two hours are 7200000 ms, reached in one step; the reminder then fires once and is not armed
    // again.
    f.timers.advance(2 * 60 * 60 * 1000);
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(session_test::described(f.link.sent[0]), "event 18 eventidOnUserLoginInfo: 27 | \"\"");
    EXPECT_EQ(f.timers.pending(), 0u);
}

TEST(TollTimers, LoginTimeWithoutAClockArmsNothing)
{
    agent_fixture f;
    f.agent->start_toll_timer(13, "2026-12-14");
    EXPECT_EQ(f.timers.pending(), 0u);
    EXPECT_EQ(f.agent->toll_timers[1], 0u);
}

TEST(QueueTimer, AsksTheAcdOnlyOutsideWaitingAndNoLogin)
{
    agent_fixture f;
    f.agent->configuration->loginSucc.agentName_Return = "agent7";
    f.agent->start_query_call_queue_timer();
    f.agent->start_query_call_queue_timer();  // armed again: still one entry
    EXPECT_EQ(f.timers.pending(), 1u);

    // These two ticks ask nothing, yet the timer must stay armed through them, or the later ticks
    // while Talking would never come.
    f.timers.advance(5000);  // not logged in
    f.agent->agent_state = Waiting;
    f.timers.advance(5000);
    EXPECT_EQ(f.acd.inbox.wait(1, 300ms).size(), 0u);

    f.agent->agent_state = Talking;
    // Ticks fall every 5000 ms from the start, whatever the state, so the next one is due at 15 s
    // and the one after at 20 s: two requests.
    f.timers.advance(4999);
    EXPECT_EQ(f.acd.inbox.wait(1, 300ms).size(), 0u);
    f.timers.advance(1);
    f.timers.advance(5000);
    const auto arrived = f.acd.inbox.wait(2);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].msg_class, Class_Client);
    EXPECT_EQ(arrived[0].msg_type, Type_Client_GetCallingQueueInfo);
    EXPECT_EQ(f.timers.pending(), 1u);

    f.agent->stop_query_call_queue_timer();
    EXPECT_EQ(f.timers.pending(), 0u);
    EXPECT_EQ(f.agent->queue_timer, 0u);
}

// The timer holds the agent weakly: the last owner's release ends the agent and its timer.
TEST(QueueTimer, DoesNotKeepTheAgentAlive)
{
    agent_fixture f;
    f.agent->start_query_call_queue_timer();
    const std::weak_ptr<agent> weak = f.agent;
    f.agent.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(f.timers.pending(), 0u);
    // Moves past the old deadline, where a callback left behind would run on an agent that is
    // gone.
    f.timers.advance(5000);
}

TEST(QueueTimer, QueueSizeFromTheAcdOnly)
{
    agent_fixture f;
    SIPCCMsg_ACD_CallingQueueInfo info;
    info.userNumInQueue = 6;
    const std::string bytes = session_test::encoded(info);
    // Only the address changes between calls; the port is the ACD's each time, so the sender's
    // address alone decides whether the size counts.
    auto deliver = [&](uint32_t ip) {
        return f.agent->on_message(nullptr, Class_ACD, Type_ACD_CallingQueueInfo, bytes.data(),
                                   static_cast<int32_t>(bytes.size()), ip, f.acd.port());
    };

    log_capture log;
    f.agent->agent_state = Talking;
    EXPECT_TRUE(deliver(f.acd.ip()));
    EXPECT_EQ(log.lines().find("排队数："), std::string::npos);  // counted, not logged, while talking
    f.agent->agent_state = Waiting;
    EXPECT_TRUE(deliver(f.acd.ip()));
    EXPECT_NE(log.lines().find("排队数：6"), std::string::npos);
    // A size from a foreign address still returns true, so the message counts as handled, but it
    // raises no event: three deliveries, two events.
    EXPECT_TRUE(deliver(inet_addr("10.6.6.6")));

    ASSERT_EQ(f.link.sent.size(), 2u);
    EXPECT_EQ(session_test::described(f.link.sent[0]), "event 9 eventidOnQueueSize: 6");
}

}  // namespace
