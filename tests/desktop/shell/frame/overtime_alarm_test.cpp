// The reminder times come with a real login: the service answers the platform's times, and a talk or an
// after-call work longer than them turns the clock red and shows the alarm, with the clock shortened.

#include "frame_fixture.h"

#include "desktop/controls/CPPToolTip.h"
#include "desktop/shell/frame/TelephonyCommands.h"

using namespace frame_test;
using namespace std::chrono_literals;

namespace {

platform_sim::agent_record reminding_agent()
{
    platform_sim::agent_record agent = sim_test::test_agent();
    agent.login.remind_talk_time = 2;
    agent.login.remind_process_time = 3;
    return agent;
}

}  // namespace

struct overtime_alarm : login_window {
    overtime_alarm() : login_window(reminding_agent()) {}
    CMainFrame& f() { return *dlg->MainFrame(); }
    int state() { return dlg->Session().m_nState; }
    void press(int id, int expected)
    {
        QTest::mouseClick(f().Control(id), Qt::LeftButton);
        ASSERT_TRUE(run_until([&] { return f().AgentState() == expected; })) << id;
    }
    void working_too_long(const std::string& language);
    // Over time, the balloon with the state's text shows; screenshots of the window and the balloon.
    void alarm(const char* key, const std::string& name)
    {
        SCOPED_TRACE(key);
        ASSERT_TRUE(run_until([&] { return f().ClockOverTime(); }, 5s));
        const QString text = QString::fromStdString(GetDesktopString("HelpTooltip", key));
        ASSERT_TRUE(run_until([&] { return f().HtmlTip()->isVisible() && f().HtmlTip()->text().contains(text); }, 2s));
        screenshot(f(), "overtime_" + name);
        screenshot(*f().HtmlTip(), "overtime_balloon_" + name);
    }
};

// Logged in with the platform's reminder times; a call answered and talked too long, then the work
// after it too long.
void overtime_alarm::working_too_long(const std::string& language)
{
    open();
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return f().isVisible() && state() == 1; }));
    EXPECT_EQ(dlg->Session().m_nRemindFirst, 2);
    EXPECT_EQ(dlg->Session().m_nRemindSecond, 3);
    f().SetClockTick(50ms);
    dlg->Session().m_nIvrReturn = 0;  // this agent releases the caller

    platform_sim::scripted_call call;
    call.agent = "7001";
    call.after_ready = 0ms;
    ASSERT_TRUE(session.sim->deliver_call(call));
    ASSERT_TRUE(run_until([&] { return state() == 2 && f().Control(487)->isVisible(); }));
    press(487, 4);
    alarm("HELP_TOOLTIP_TALKINGOVERTIME", "talking_" + language);
    // The platform's after-call time: work after the call, then too long.
    press(485, 7);
    EXPECT_FALSE(f().ClockOverTime());
    alarm("HELP_TOOLTIP_HANDLEOVERTIME", "after_call_" + language);
    press(496, 1);
    EXPECT_FALSE(f().ClockOverTime());
}

TEST_F(overtime_alarm, LoginWithShortRemindersAlarmsOnTalkAndAfterCallWork)
{
    working_too_long("en");
}

TEST_F(overtime_alarm, AlarmTextsInChinese)
{
    use_language(ResourceLoader::kChinesePackage);
    working_too_long("zh");
}
