// The state clock: the same call keeps its time across hold and back, and talking or after-call work
// that lasts too long turns the clock red once past the reminder time (with a shortened second).

#include "frame_fixture.h"

#include "desktop/controls/CDigistring.h"
#include "desktop/shell/frame/StateDisplay.h"
#include "desktop/shell/session/AgentSession.h"

using namespace frame_test;
using namespace std::chrono_literals;

// The order of the states counts: 16 then 15 continues, 15 then 16 does not. Ringing to talking
// (2, 4) also starts afresh.
TEST(state_clock_rules, ContinuesOnlyWithinOneCall)
{
    EXPECT_TRUE(ClockContinues(4, 8));
    EXPECT_TRUE(ClockContinues(8, 4));
    EXPECT_TRUE(ClockContinues(8, 7));
    EXPECT_TRUE(ClockContinues(16, 15));
    EXPECT_FALSE(ClockContinues(4, 1));
    EXPECT_FALSE(ClockContinues(15, 16));
    EXPECT_FALSE(ClockContinues(2, 4));
}

TEST(state_clock_rules, OverTimeFromTheSecondPastTheReminder)
{
    // The limit itself is still in time: with a reminder of 60, second 60 is None and second 61 is
    // Talking.
    EXPECT_EQ(OvertimeOf(4, 60, 60, -1), Overtime::None);
    EXPECT_EQ(OvertimeOf(4, 61, 60, -1), Overtime::Talking);
    // True at the one second just past a limit, 61 but not 62, so an alarm tied to it comes once
    // per limit.
    EXPECT_TRUE(FirstSecondOver(61, 60, -1));
    EXPECT_FALSE(FirstSecondOver(62, 60, -1));
    // A talk past the after-call time too alarms again at that second.
    EXPECT_TRUE(FirstSecondOver(91, 60, 90));
    EXPECT_EQ(OvertimeOf(7, 91, -1, 90), Overtime::Handling);
    EXPECT_EQ(OvertimeOf(6, 500, -1, 0), Overtime::None);  // 0: no after-call reminder
    // State 1 has no reminder, even at 500 seconds with both limits at 10.
    EXPECT_EQ(OvertimeOf(1, 500, 10, 10), Overtime::None);
}

TEST(RemindTime, EachPartReplacesItsValueOnlyWhenItIsANumber)
{
    const struct {
        const char* text;
        int talk, handle;
    } cases[] = {
        {"30#.#60", 30, 60}, {"-1#.#-1", -1, -1}, {"45#.#", 45, 7}, {"#.#90", 5, 90}, {"#.#", 5, 7},
        {"", 5, 7},          {"30", 5, 7},        {"x#.#9", 5, 9},  {"3#.#4#.#5", 3, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Start values that show whether a part was left alone: "x#.#9" keeps 5 and sets 9, "30"
        // without the separator changes neither, and "3#.#4#.#5" keeps 7 because all after the
        // first separator is no number.
        int talk = 5, handle = 7;
        ParseRemindTime(c.text, talk, handle);
        EXPECT_EQ(talk, c.talk);
        EXPECT_EQ(handle, c.handle);
    }
}

struct state_clock : frame_window {
    CDigistring* clock() { return static_cast<CDigistring*>(frame()->Control(460)); }
    void state(int s) { platform::send_message(frame(), frame_msg::WM_AGENT_STATE, s); }
};

TEST_F(state_clock, HoldKeepsTheTimeAndATalkTooLongTurnsRed)
{
    dlg->Session().m_nRemindFirst = 3;  // talk reminder, seconds
    // A clock second lasts 20 ms here, so the 3 second reminder is passed at about 80 ms, well
    // within the 2 second waits.
    frame()->SetClockTick(20ms);
    state(4);
    ASSERT_TRUE(run_until([&] { return clock()->GetText() == "00:00:02"; }, 2000ms));
    EXPECT_FALSE(frame()->ClockOverTime());
    state(8);
    // Only a restart is ruled out; the exact time is not compared, as the clock may tick in
    // between.
    EXPECT_NE(clock()->GetText(), "00:00:00");
    state(4);
    ASSERT_TRUE(run_until([&] { return frame()->ClockOverTime(); }, 2000ms));
    screenshot(*frame(), "main_window_overtime_en");
    // Leaving the call must clear both the time and the red, before send_message returns.
    state(1);
    EXPECT_EQ(clock()->GetText(), "00:00:00");
    EXPECT_FALSE(frame()->ClockOverTime());
}

TEST_F(state_clock, AfterCallWorkWithoutReminderNeverAlarms)
{
    dlg->Session().m_nRemindSecond = 0;
    frame()->SetClockTick(5ms);
    state(6);
    // Waits 20 shortened seconds, about 100 ms, so that a 0 wrongly taken as a limit would have
    // alarmed by then.
    ASSERT_TRUE(run_until([&] { return clock()->GetText() == "00:00:20"; }, 2000ms));
    EXPECT_FALSE(frame()->ClockOverTime());
}
