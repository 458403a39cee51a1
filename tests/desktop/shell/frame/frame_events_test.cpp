// Every event of the control and every notice of event 18 that the main window acts on, as a table:
// what the window, its pages, its status line or the session show afterwards.

#include "frame_fixture.h"

#include "desktop/foundation/ConfigFile.h"
#include "desktop/foundation/OssSetting.h"
#include "desktop/foundation/loopback_http.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "desktop/shell/frame/ControlEventRelay.h"

#include <QLabel>
#include <QLineEdit>

#include <atomic>
#include <functional>

using namespace frame_test;

namespace {

// One row of the event table: raise emits a signal of the control, and check looks at the outcome
// once the pending events have been handled.
struct event_case {
    const char* name;
    std::function<void(CCorvane&)> raise;
    std::function<void(frame_window&)> check;
};

}  // namespace

// The base fixture makes the window and its control, so its SetUp has to run first. The page is
// opened before any event is raised, because the checks read what the pages were sent.
struct frame_events : frame_window {
    std::vector<std::string> dialled;
    void SetUp() override
    {
        frame_window::SetUp();
        control().SetGetterWait(std::chrono::milliseconds(1));
        // Keeps the texts the window wants dialled, in order; the rows of notice 54 read them.
        QObject::connect(frame(), &CMainFrame::dialText, [this](const std::string& t) { dialled.push_back(t); });
        open_page();
    }
};

// All rows run in order on one window that is not reset between them, so a row sees what earlier
// ones left behind. Moving or inserting a row can change the result of another: the state text
// checked after the loop needs the ringing event to come straight from NoLogin. The number in a
// name is the number of the event.
TEST_F(frame_events, EachEventReachesTheMainWindow)
{
    const std::vector<event_case> cases = {
        {"1 login", [](CCorvane& c) { emit c.OnLogin(1, 0); },
         [](frame_window& f) {
             EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=AgentLogonSucc&Param=座席登录成功"));
             EXPECT_NE(f.frame()->StartUrl().find("actiontype=StartService"), std::string::npos);
             EXPECT_EQ(f.frame()->Views().size(), 2u);  // the initial page joined the test's page
         }},
        {"2 account verified", [](CCorvane& c) { emit c.OnAgentLoginSucc(1, "7001", 0); },
         [](frame_window& f) {
             EXPECT_TRUE(f.frame()->isVisible());
             EXPECT_TRUE(f.frame()->LoggedIn());
             EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=UserLoginSucc&Param=账号验证通过"));
             EXPECT_EQ(f.frame()->Control(481)->geometry().topLeft(), QPoint(374, 9));
         }},
        {"3 logged out", [](CCorvane& c) { emit c.OnAgentLogoutConf(0); },
         [](frame_window& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=AgentLogoutSucc&Param=座席登出成功")); }},
        {"5 ringing", [](CCorvane& c) { emit c.OnClientStateChange(2); },
         [](frame_window& f) {
             // The new state has to reach both the main window and the login window, which each
             // give it out.
             EXPECT_EQ(f.frame()->AgentState(), 2);
             EXPECT_EQ(f.dlg->m_nState, 2);
         }},
        {"6 call delivered", [](CCorvane& c) { emit c.OnCallDelivered("c1", "13900001111", "7001", "data"); },
         [](frame_window& f) {
             // The service does not open pages for the call here, so the pages hear of it.
             EXPECT_TRUE(f.page_heard("Type=CallIn&Caller=13900001111&Callee=7001&CallID=c1&PrivateData="));
             EXPECT_EQ(static_cast<QLineEdit*>(f.frame()->Control(518))->text(), "13900001111");
             EXPECT_EQ(f.dlg->Session().m_strOriginalData, "data");
         }},
        {"8 chat from the system", [](CCorvane& c) { emit c.OnChatMsgDelivered("system", "line1\nline2", 0); },
         [](frame_window& f) {
             // The window indents the second line by two spaces, while the pages get the text with
             // its bare line break.
             EXPECT_EQ(f.frame()->SystemMessageText(), "System message: line1\n  line2");
             EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=ChatMsgDelivered&Param=system:line1\nline2"));
         }},
        {"8 chat from a colleague", [](CCorvane& c) { emit c.OnChatMsgDelivered("1001", "hi", 0); },
         [](frame_window& f) { EXPECT_EQ(f.frame()->SystemMessageText().indexOf("hi"), -1); }},
        {"9 queue", [](CCorvane& c) { emit c.OnQueueSize(3); },
         [](frame_window& f) {
             EXPECT_EQ(static_cast<QLabel*>(f.frame()->Control(519))->text(), QString("Queued calls: 3"));
         }},
        {"10 groups", [](CCorvane& c) { emit c.OnGetGroupInfo("g"); },
         [](frame_window& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=GetGroupInfo&Param=g")); }},
        {"11 one group's free agents", [](CCorvane& c) { emit c.OnGetOneGroupFreeAgentInfo("g1"); },
         [](frame_window& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=GetOneGroupFreeAgentInfo&Param=g1")); }},
        {"12 free agents", [](CCorvane& c) { emit c.OnGetFullFreeAgentInfo("1::g::n::l"); },
         [](frame_window& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=GetAllFreeAgentInfo&Param=1::g::n::l")); }},
        {"13 talking agents", [](CCorvane& c) { emit c.OnGetFullTalkingAgentInfo("a1"); },
         [](frame_window& f) {
             // This event sends the pages two texts, one in a form of its own and one as an
             // ActionEvent; pages may listen for either, so both are checked.
             EXPECT_TRUE(f.page_heard("Type=GetAllTalkingAgentsInfo&AgentsList=a1"));
             EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=GetAllTalkingAgentInfo&Param=a1"));
         }},
        {"14 loss rate", [](CCorvane& c) { emit c.OnAudioLostRate("12.50%"); },
         [](frame_window& f) {
             // A loss of 12.50% gives level 2, which the label words as "fair".
             EXPECT_EQ(f.frame()->NetLevel(), 2);
             EXPECT_EQ(static_cast<QLabel*>(f.frame()->Control(549))->text(), "Network: fair");
         }},
        {"15 login failed", [](CCorvane& c) { emit c.OnAgentLoginFailed("why"); },
         [](frame_window& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=AgentLoginFailed&Status=why")); }},
        {"17 pre-dial end", [](CCorvane& c) { emit c.OnPreOutDialEnd("end"); },
         [](frame_window& f) {
             EXPECT_FALSE(f.frame()->m_bDialGuard);
             EXPECT_NE(f.log_text().find("CLoginDlg::OnOnPreOutDialEnd end"), std::string::npos);
         }},
        {"19 out-dial confirmed", [](CCorvane& c) { emit c.OnAgentOutdialConf("c9"); },
         [](frame_window& f) {
             EXPECT_EQ(f.dlg->m_strCallId, "c9");
             // No service to ask for a page: the pages hear of the out-dial.
             EXPECT_TRUE(f.page_heard("Type=OutDial&Caller=&Callee=&CallID=c9&PrivateData="));
         }},
        {"22 IVR return", [](CCorvane& c) { emit c.OnIVRReturnToAgentConf("r"); },
         [](frame_window& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=IVRReturnToAgent&Param=r")); }},
        {"23 notify login", [](CCorvane& c) { emit c.OnNotifyAgentLoginConf("a|b"); },
         [](frame_window& f) {
             // Only the part before the bar is kept, "a" of "a|b"; the pages get the whole text.
             EXPECT_EQ(f.dlg->m_strNotifyLogin, "a");
             EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=NotifyAgentLogin&Param=a|b"));
         }},
        {"24 web-chat talk", [](CCorvane& c) { emit c.OnAddTalkToWebChat("1", "v", "7001", "w1", "", "8", ""); },
         [](frame_window& f) {
             // The seven arguments are joined by "|$|" and empty ones keep their place: the empty
             // fifth gives "|$||$|" and the empty seventh leaves a separator at the end. The
             // sixth, "8", is also what WebChatFlash returns.
             EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=AddTalkToWebChat&Param=1|$|v|$|7001|$|w1|$||$|8|$|"));
             EXPECT_EQ(f.frame()->WebChatFlash(), "8");
             // Only the lowest bit is compared, so other alerts may be set at the same time.
             EXPECT_EQ(f.frame()->TrayAlert() & 1, 1);  // the tray tells of the talk
         }},
        {"25 speech result", [](CCorvane& c) { emit c.OnReceiveInfo("ATTEngineOnResult", "hello"); },
         [](frame_window& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=WebATTEngineOnResult&Param=hello")); }},
    };
    // The window is told that it lacks the focus, so the tray check of event 24 does not depend on
    // what the desktop running the test has in front.
    frame()->SetFocusProbe([] { return false; });
    for (const event_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.raise(control());
        // Effects may arrive through the event loop, so the check has to wait until it has been
        // worked off.
        settle();
        c.check(*this);
    }
    // The agent-state text carries the time since the previous one; the first carries 0.
    bool state_text = false;
    // The comparison stops at "Param=", which leaves the time out of it.
    for (const QString& l : page_lines(*frame())) state_text = state_text || l.startsWith("Type=AgentStatus&Status=Ringing&OldStatus=NoLogin&Param=");
    EXPECT_TRUE(state_text);
}

TEST_F(frame_events, EventsWithoutAnEffectSendNoPageText)
{
    // Counting the lines catches a text of any wording, where a search would find only the ones it
    // names.
    const int before = page_lines(*frame()).size();
    emit control().OnAgentMakeCallConf(0);
    emit control().OnSystemStatusInfo("raw status");
    emit control().OnClientStateChange(7);  // BackProcess from NoLogin: no text
    settle();
    EXPECT_EQ(page_lines(*frame()).size(), before);
    // The state is taken over even though the pages hear nothing of it.
    EXPECT_EQ(frame()->AgentState(), 7);
}

// The dialog is replaced by a function that records what would be shown and returns whether the
// box was ticked. Messages of the login carry that box, those of the ACD do not.
TEST_F(frame_events, ServerMessagesAndTheirDoNotShowAgain)
{
    // The ticked message's number is stored through this global object, so it is pointed at the
    // test's own directory for the time of the test.
    g_ConfigFile.path = data.path() + "/" + kHistoryFileName;
    std::vector<std::string> shown;
    // Captured by reference, so setting it later changes what the dialog answers from then on.
    bool tick = false;
    dlg->Relay()->SetMessageDialog([&](const std::string& sender, const std::string& text, bool with_check) {
        shown.push_back(sender + ":" + text + (with_check ? ":check" : ""));
        return tick;
    });
    emit control().OnACDSendStrMsg("acd", "one");
    emit control().OnLoginSendStrMsg(5, "login", "two");
    tick = true;
    emit control().OnLoginSendStrMsg(5, "login", "two");  // ticked this time
    emit control().OnLoginSendStrMsg(5, "login", "two");  // not again
    emit control().OnLoginSendStrMsg(6, "login", "three");  // another message is shown
    // Message 5 appears twice, first unticked and then ticked, and its third arrival is
    // suppressed. Message 6 has another number and is shown.
    EXPECT_EQ(shown, (std::vector<std::string>{"acd:one", "login:two:check", "login:two:check", "login:three:check"}));
    // The tick was still on when message 6 was shown, so its number has taken the place of 5.
    EXPECT_EQ(g_ConfigFile.GetMessageId(), 6);
    // The object outlives this test; with the path left in place, later tests would go on using
    // this directory.
    g_ConfigFile.path.clear();
}

namespace {

// One row of the notice table: type and text are the arguments of event 18, and state decides the
// outcome for some types, such as 52 and 54.
struct notice_case {
    int16_t type;
    const char* text;
    int state;  // the agent's state before the notice
    std::function<void(frame_events&)> check;
};

}  // namespace

// The rows share one window. What the loop resets starts anew for each row; other effects, such as
// the web base or the hold ban, can last into the rows that follow.
TEST_F(frame_events, EachNoticeOfTheServiceActsOnTheMainWindow)
{
    const std::string alert = "Alert";
    const std::vector<notice_case> cases = {
        {4, "LOGIN_DNS_ERROR", 0, [](frame_events& f) { EXPECT_NE(f.frame()->SystemMessageText().indexOf("resolved"), -1); }},
        {5, "sales|east", 0, [](frame_events& f) { EXPECT_EQ(f.dlg->m_strSkillDepartment, "east"); }},
        {11, "3.1", 0, [](frame_events& f) { EXPECT_NE(f.log_text().find("limitVersion:3.1"), std::string::npos); }},
        {13, "https://second.example/", 0,
         [](frame_events& f) { EXPECT_EQ(f.frame()->m_strWebBase, "https://second.example/"); }},
        {26, "2", 1, [&](frame_events& f) {
             // Asserted first, because back() on an empty vector is undefined.
             ASSERT_FALSE(f.boxes.empty());
             EXPECT_EQ(f.boxes.back(), std::make_pair(alert, std::string("Dialling is not allowed at this time.")));
         }},
        {26, "7", 1, [](frame_events& f) { EXPECT_TRUE(f.boxes.empty()); }},
        {27, "", 1, [](frame_events& f) { EXPECT_EQ(f.commands, std::vector<int>{749}); }},
        {31, "", 1, [](frame_events& f) {
             EXPECT_FALSE(f.frame()->Control(518)->isEnabled());
             EXPECT_FALSE(f.frame()->Control(337)->isEnabled());
         }},
        {38, "", 1, [](frame_events& f) { EXPECT_TRUE(f.frame()->m_bAutoRestTip); }},
        {41, "1", 1, [](frame_events& f) { EXPECT_TRUE(f.dlg->Session().m_bHideNumbers); }},
        {42, "3", 1, [](frame_events& f) { EXPECT_EQ(f.dlg->m_nIvrReturn, 3); }},
        {42, "9", 1, [](frame_events& f) { EXPECT_EQ(f.dlg->m_nIvrReturn, -1); }},
        {44, "0", 1, [](frame_events& f) { EXPECT_TRUE(f.page_heard("Type=Agentmonit=0")); }},
        {44, "2", 1, [](frame_events& f) { EXPECT_TRUE(f.page_heard("Type=Agentmonit=1")); }},
        {45, "1", 1, [](frame_events& f) { EXPECT_TRUE(f.frame()->m_bHoldBanned); }},
        {47, "", 4, [](frame_events& f) { EXPECT_EQ(f.commands, std::vector<int>{738}); }},
        {52, "", 2, [](frame_events& f) { EXPECT_TRUE(f.dlg->m_bResetPending); }},
        {52, "", 1, [](frame_events& f) { EXPECT_FALSE(f.dlg->m_bResetPending); }},
        {54, "13900001111", 1, [](frame_events& f) { EXPECT_EQ(f.dialled, std::vector<std::string>{"13900001111"}); }},
        {54, "13900001111", 4, [](frame_events& f) {
             // In state 4 the same notice that dials in state 1 must not dial; the agent gets one
             // box that says so.
             EXPECT_TRUE(f.dialled.empty());
             ASSERT_EQ(f.boxes.size(), 1u);
             EXPECT_EQ(f.boxes[0], std::make_pair(std::string("Message"),
                                                  std::string("The platform asked you to dial, but you cannot dial in "
                                                              "your present state; the request was dropped.")));
         }},
        {100, "", 1, [](frame_events& f) {  // the text-message dialog's notice
             ASSERT_EQ(f.boxes.size(), 1u);
             EXPECT_EQ(f.boxes[0].second, "The message was sent.");
         }},
        {999, "odd", 1, [](frame_events& f) { EXPECT_TRUE(f.page_heard("Type=ActionEvent&Status=UserLoginInfo&Param=odd")); }},
    };
    for (const notice_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
        // Emptied for each row, so that a check for exactly one box or command counts only what
        // its own notice caused.
        boxes.clear();
        commands.clear();
        dialled.clear();
        // Written straight into the field instead of raising a state event, whose own effects
        // would mix with those of the notice.
        dlg->m_nState = c.state;
        // Without this the 3 stored by one row of notice 42 would still be there for the next,
        // whose out-of-range 9 has to end as -1.
        dlg->m_nIvrReturn = -1;
        // Notice 52 sets this in state 2 but not in state 1; a mark left by the first of those
        // rows would fail the second.
        dlg->m_bResetPending = false;
        emit control().OnUserLoginInfo(c.type, c.text);
        settle();
        c.check(*this);
        // Every notice reaches the pages as well.
        EXPECT_TRUE(page_heard(QString("Type=ActionEvent&Status=UserLoginInfo&Param=") + c.text));
    }
}

// The login (event 1) asks the business site for the company's feature switches; their answer reaches
// the video button's rule. A second query that gets no answer puts every switch back on.
TEST_F(frame_events, TheLoginAsksForTheFeatureSwitches)
{
    // The video channel is the only one switched off, so the answer can be told from one that
    // leaves everything on.
    const std::string video_off = R"({"msg": "OK", "data": {"phonechannel": {"switch": 1},)"
                                  R"( "package": {"switch": 1, "config": "OSS0000005"}, "videochannel": {"switch": 0}}})";
    // Atomic, so that the site's handler may count on a thread other than the test's.
    std::atomic<int> asked{0};
    // The first request gets the switches; each later one gets "{}", which holds none and counts
    // as no answer.
    test_http::server site([&](const std::string&) { return test_http::reply(200, asked++ == 0 ? video_off : "{}"); });
    tambra::OssSetting& switches = tambra::OssSetting::Instance();
    // The address has to be in place before the login event, which starts the query against it.
    frame()->m_strWebBase = site.url("/web");
    frame()->SetLoggedIn(true);
    emit control().OnLogin(1, 0);
    // The query runs in the background, so it is joined before its request and its result are
    // read.
    switches.JoinQueries();
    ASSERT_EQ(site.requests().size(), 1u);
    // rfind with position 0 tests only the start of the request, so the value after "mid=" is left
    // open.
    EXPECT_EQ(site.requests()[0].rfind("GET /web?actiontype=switch&mid=", 0), 0u) << site.requests()[0];
    EXPECT_TRUE(switches.fetched);
    // In state 0 command 751 is disabled anyway; in state 1 it is the video switch that decides.
    dlg->Session().m_nState = 1;
    EXPECT_FALSE(CommandRule(751, frame()->Telephony()->Inputs()).enabled);
    // Started directly rather than by a second login event, so that nothing but the failed answer
    // changes between the two checks of the rule.
    switches.StartQuery(frame()->m_strWebBase, "");
    switches.JoinQueries();
    EXPECT_FALSE(switches.fetched);
    // The inputs are gathered anew for this check, since a set taken before the query would still
    // hold the old switches.
    EXPECT_TRUE(CommandRule(751, frame()->Telephony()->Inputs()).enabled);
}
