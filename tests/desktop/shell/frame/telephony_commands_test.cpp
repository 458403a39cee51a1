// The pages' dials and the commands they post, against the window's rules: a page dial waits for the
// previous one's end, which also comes from a refused dial or a time-out; action words run only when
// their rule allows.

#include "frame_fixture.h"

#include "desktop/shell/frame/TelephonyCommands.h"
#include "desktop/shell/frame/DialTargets.h"
#include "desktop/shell/session/AgentSession.h"

#include <QLineEdit>

using namespace frame_test;
using namespace std::chrono_literals;

struct telephony : frame_window {
    std::vector<std::string> shown;
    void SetUp() override
    {
        frame_window::SetUp();
        t().SetMessageBox([this](const std::string&, const std::string& text, int) {
            shown.push_back(text);
            return 1;
        });
    }
    TelephonyCommands& t() { return *frame()->Telephony(); }
    void page(uint32_t message, const char* w, intptr_t l = 0)
    {
        platform::send_message(frame(), message, reinterpret_cast<intptr_t>(w), l);
    }
    void state(int s)
    {
        AgentSession& session = dlg->Session();
        session.m_nPrevState = session.m_nState;
        session.m_nState = s;
        session.NotifyState();
    }
};

TEST_F(telephony, PageDialBusyUntilItsEndARefusalOrATimeOut)
{
    state(1);
    page(1712, "13900001111");
    EXPECT_TRUE(t().PageDialBusy());
    page(1712, "13900002222");  // dropped, and the log says so
    EXPECT_NE(log_text().find("OnWebMakecall dropped"), std::string::npos);
    EXPECT_EQ(t().m_strDialTarget, "13900001111");
    // The platform refused the dial: the next page dial is taken.
    emit control().OnUserLoginInfo(21, "");
    EXPECT_FALSE(t().PageDialBusy());
    page(1712, "13900002222");
    EXPECT_EQ(t().m_strDialTarget, "13900002222");
    // No end at all: after the wait the flag clears by itself.
    t().SetWaits(50ms, 50ms);
    page(1712, "13900003333");
    EXPECT_TRUE(t().PageDialBusy());
    page(1712, "13900004444");
    ASSERT_TRUE(run_until([&] { return !t().PageDialBusy(); }, 2000ms));
    // The end of a dial: back to waiting.
    page(1712, "13900005555");
    state(10);
    state(6);
    EXPECT_FALSE(t().PageDialBusy());
}

TEST_F(telephony, PageDialsTheControlCannotTakeAreToldNotWaitedFor)
{
    state(1);
    page(1712, "not a number");
    EXPECT_TRUE(frame()->SystemMessageText().contains(QString::fromStdString(GetDesktopString("TelephonyCommands", "STRING_NOT_SERVED"))));
    EXPECT_FALSE(t().PageDialBusy());
    page(1712, "7771234");  // the platform's own prefix: ignored
    EXPECT_FALSE(t().PageDialBusy());
}

TEST_F(telephony, APageCallerTooShortIsRefusedWithABoxInTheAgentsLanguage)
{
    std::vector<std::pair<std::string, std::string>> boxes;  // title, text
    t().SetMessageBox([&](const std::string& title, const std::string& text, int) {
        boxes.emplace_back(title, text);
        return 1;
    });
    state(1);
    page(frame_msg::WM_WEB_MAKE_CALL_SEND_CALLER, "13900001111", reinterpret_cast<intptr_t>("123"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Error");
    EXPECT_EQ(boxes[0].second, "The caller number to present must be longer than 3 characters.");
    EXPECT_TRUE(t().m_strDialTarget.empty());
}

TEST_F(telephony, HiddenNumbersAreShownMaskedAndDialledWhole)
{
    dlg->Session().m_bHideNumbers = true;
    state(1);
    const std::string page_form = EncodeNumberForPage("13900001111", true);
    page(1712, page_form.c_str(), 1);
    auto* edit = static_cast<QLineEdit*>(frame()->Control(518));
    EXPECT_EQ(edit->text(), "139****1111");
    EXPECT_EQ(t().m_strLastNumber, "13900001111");
    EXPECT_EQ(log_text().find("13900001111"), std::string::npos);  // the log keeps the number hidden
    // A page may also hand a plain number to the hidden dial: it is dialled as it is, shown masked.
    emit control().OnUserLoginInfo(21, "");  // the first dial was refused; the next is taken
    page(1712, "13900002222", 1);
    EXPECT_EQ(t().m_strDialTarget, "13900002222");
    EXPECT_EQ(edit->text(), "139****2222");
}

TEST_F(telephony, ActionWordsPostTheirCommandOnlyWhenItsRuleAllows)
{
    std::vector<int> ran;
    QObject::connect(frame(), &CMainFrame::command, [&](int id) { ran.push_back(id); });
    state(1);
    page(1700, "park");  // the words are exact
    page(1700, "Hold");  // no hold while waiting: dropped by the rule
    settle();
    EXPECT_EQ(ran, std::vector<int>{500});  // posted and raised, then refused by its rule
    EXPECT_FALSE(CommandRule(500, t().Inputs()).enabled);
}

// The service offers no reset: the button is disabled, its tip says why, and a press (or the
// platform's request) never asks the agent first.
TEST_F(telephony, ResetTheServiceDoesNotOfferIsDisabledWithItsReason)
{
    frame()->SetLoggedIn(true);
    dlg->Session().m_bLoggedOn = true;
    state(1);
    QWidget* reset = frame()->Control(749);
    EXPECT_FALSE(reset->isEnabled());
    const std::string why = GetDesktopString("CToolTipCtrl", "RESET_NOT_SERVED");
    EXPECT_NE(why, "STRING_NOT_FOUND");
    EXPECT_EQ(reset->toolTip().toStdString(), why);
    const QString line = frame()->SystemMessageText();
    frame()->command(749);
    platform::post_message(frame(), frame_msg::WM_COMMAND, 749);
    settle();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(frame()->SystemMessageText(), line);
}

// Bound phone: the tool-bar dial of an outside number waits for the pre-dial end, but not for ever.
TEST_F(telephony, BoundPhoneDialGuardEndsWithoutThePreDialEnd)
{
    CEnvironment& env = CEnvironment::GetInstance();
    const int32_t login_type = env.LoginType;
    env.LoginType = 1;
    frame()->SetLoggedIn(true);
    dlg->Session().m_bLoggedOn = true;
    t().SetWaits(50ms, 50ms);
    state(1);
    static_cast<QLineEdit*>(frame()->Control(518))->setText("13900001111");
    frame()->command(481);
    EXPECT_TRUE(frame()->m_bDialGuard);
    frame()->command(481);  // a second dial is refused while the guard holds
    ASSERT_TRUE(run_until([&] { return !frame()->m_bDialGuard; }, 2000ms));
    env.LoginType = login_type;
}

// A page's paid conference mutes the agent and holds the unmute back while the agent hosts it; the
// outside party leaving (notice 47) ends that, and the unmute the notice posts goes through.
TEST_F(telephony, OutsidePartyLeavingAPaidConferenceUnmutesTheAgent)
{
    frame()->SetLoggedIn(true);
    dlg->Session().m_bLoggedOn = true;
    state(4);
    page(1706, "13900003333");
    settle();
    EXPECT_TRUE(t().m_bPayConference);
    EXPECT_TRUE(t().Muted());
    state(15);
    EXPECT_FALSE(CommandRule(738, t().Inputs()).enabled);
    emit control().OnUserLoginInfo(47, "");
    settle();
    EXPECT_FALSE(t().m_bPayConference);
    EXPECT_FALSE(t().Muted());
}

// The tool-bar dial's mark lasts until its after-call work ends; then the platform's reset request
// in after-call work from waiting resets the agent at once.
TEST_F(telephony, ToolBarDialMarkEndsWithItsAfterCallWork)
{
    std::vector<std::string> calls;
    control().SetLogSink([&](const std::string& line) { calls.push_back(line); });
    frame()->SetLoggedIn(true);
    dlg->Session().m_bLoggedOn = true;
    emit control().OnClientStateChange(1);
    static_cast<QLineEdit*>(frame()->Control(518))->setText("13900001111");
    frame()->command(481);
    EXPECT_TRUE(dlg->Session().m_bToolbarDial);
    for (int16_t s : {10, 4, 6}) emit control().OnClientStateChange(s);
    EXPECT_TRUE(dlg->Session().m_bToolbarDial);
    emit control().OnClientStateChange(1);
    EXPECT_FALSE(dlg->Session().m_bToolbarDial);
    emit control().OnClientStateChange(6);
    calls.clear();
    emit control().OnUserLoginInfo(52, "");
    EXPECT_NE(std::find_if(calls.begin(), calls.end(), [](const std::string& l) { return l.find("ActionReset") != std::string::npos; }),
              calls.end());
}
