// The login window's update check at start and its watch over the web-chat talks: against a stand-in
// update server, the real service and the simulated platform, and through the control's events.

#include "login_fixture.h"

#include "desktop/browsers_dialogs/update_peer.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Globals.h"
#include "desktop/foundation/SessionTable.h"
#include "platform/test_support.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/msg_numbers.h"

#include <json/json.h>

using namespace login_test;
using update_test::update_peer;

namespace {

constexpr const char* kNewerAnswer = "ver:99.0.0.0|force:0|size:9|pkg:Tambra_99.exe|reset:0";

// The desktop log of the test: where the window writes its lines.
struct test_log {
    test_log() { g_LogDir = dir.path(); }
    ~test_log() { g_LogDir.clear(); }
    std::string text() const { return test_support::read_file(dir.path() + "/" + kGuiLogFile); }
    test_support::temp_dir dir;
};

struct update_at_start : login_window {
    update_peer peer;
    test_log log;
    std::vector<UpdateCheckResult> offers;

    void SetUp() override
    {
        login_window::SetUp();
        std::ofstream(data / kConfigFileName, std::ios::app) << "[Update]\nServerHost=" << peer.host() << "\n";
        peer.set_query_answer(kNewerAnswer);
        peer.set_notes("What is new.");
    }
    void record_offers()
    {
        dlg->SetUpdateWizard([this](const UpdateCheckResult& offer) {
            offers.push_back(offer);
            return 0;  // the agent declines
        });
    }
};

TEST_F(update_at_start, HoldsTheLoginButtonUntilTheServerAnswers)
{
    peer.hold();
    open();
    record_offers();
    ASSERT_TRUE(run_until([&] { return dlg->UpdateCheckRunning(); }));
    EXPECT_FALSE(dlg->LoginButton()->isEnabled());
    EXPECT_EQ(dlg->m_nUpdateStage, 1);
    peer.release();
    ASSERT_TRUE(run_until([&] { return !dlg->UpdateCheckRunning(); }));
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());
    EXPECT_EQ(dlg->m_update.status, UpdateCheckResult::kNewerOptional);
    EXPECT_EQ(dlg->m_update.packageName, "Tambra_99.exe");
    EXPECT_EQ(dlg->m_update.whatsNew, "What is new.");
    EXPECT_TRUE(offers.empty());  // with the program files present the offer waits for the login
    EXPECT_FALSE(dlg->m_bUpdateTimedOut);
    // The query, then the release notes of the newer version.
    EXPECT_EQ(peer.requests().size(), 2u);
}

TEST_F(update_at_start, AServerTooSlowGivesTheButtonBackAndNeverOffers)
{
    peer.hold();
    open();
    record_offers();
    dlg->SetUpdateCheckLimit(std::chrono::milliseconds(50));
    ASSERT_TRUE(run_until([&] { return dlg->m_bUpdateTimedOut; }));
    EXPECT_TRUE(dlg->UpdateCheckRunning());
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());
    peer.release();
    ASSERT_TRUE(run_until([&] { return !dlg->UpdateCheckRunning(); }));
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());
    EXPECT_FALSE(dlg->OnShowUpdate());
    EXPECT_TRUE(offers.empty());
}

TEST_F(update_at_start, ALoginUnderWayKeepsItsButtonWhenTheCheckEnds)
{
    peer.hold();
    open();
    ASSERT_TRUE(run_until([&] { return dlg->UpdateCheckRunning(); }));
    dlg->SetUpdateCheckLimit(std::chrono::milliseconds(50));
    dlg->SetLoginAnswerLimit(std::chrono::minutes(5));
    ::kill(dlg->Control().ServicePid(), SIGSTOP);  // the login stays under way
    dlg->LoginButton()->setEnabled(true);          // as the time-out would give it back
    type_login("7001", "s3cret");
    peer.release();
    ASSERT_TRUE(run_until([&] { return !dlg->UpdateCheckRunning(); }));
    EXPECT_FALSE(dlg->LoginButton()->isEnabled());
    ::kill(dlg->Control().ServicePid(), SIGCONT);
}

TEST_F(update_at_start, AFailedCheckIsLoggedAndOffersNothing)
{
    std::ofstream(data / kConfigFileName, std::ios::app) << "[Update]\nServerHost=\n";
    open();
    record_offers();
    ASSERT_TRUE(run_until([&] { return dlg->m_nUpdateStage == 1 && !dlg->UpdateCheckRunning(); }));
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());
    EXPECT_EQ(dlg->m_update.status, UpdateCheckResult::kFailed);
    EXPECT_NE(log.text().find("获取升级信息失败！"), std::string::npos);
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_FALSE(dlg->OnShowUpdate());
    EXPECT_TRUE(offers.empty());
}

TEST_F(update_at_start, MissingProgramFilesOfferTheUpdateAtOnce)
{
    fs::remove(program / "Quorvex");
    dlg = std::make_unique<CLoginDlg>(program.string(), session.box.env(), data.string());
    dlg->SetMessageBox([this](const std::string& title, const std::string& text, int) {
        boxes.emplace_back(title, text);
        return 1;  // OK: update now
    });
    bool desktop_closed = false;
    QObject::connect(dlg.get(), &CLoginDlg::closed, [&] { desktop_closed = true; });
    dlg->SetUpdateWizard([this](const UpdateCheckResult& offer) {
        offers.push_back(offer);
        return CLoginDlg::kUpdateApplied;
    });
    peer.set_query_answer("ver:1.0.0.1|force:1|size:9|pkg:Tambra_full.exe|reset:1");
    EXPECT_FALSE(dlg->SetUp(1));
    ASSERT_TRUE(run_until([&] { return !offers.empty(); }));
    EXPECT_EQ(offers[0].status, UpdateCheckResult::kNewerForced);
    EXPECT_EQ(offers[0].packageName, "Tambra_full.exe");
    EXPECT_EQ(offers[0].resetRegistry, 1);
    EXPECT_EQ(dlg->m_nUpdateStage, 3);
    EXPECT_TRUE(desktop_closed);  // the updater takes over
    ASSERT_TRUE(run_until([&] { return !dlg->UpdateCheckRunning(); }));
    EXPECT_FALSE(dlg->LoginButton()->isEnabled());  // still nothing to log in with
}

// The window with no service behind it: the control's events come straight from the test, and the
// web-chat talks live in a table whose clock the test moves.
struct events_window : ::testing::Test {
    test_support::temp_dir data;
    test_log log;
    uint32_t now = 1000;
    tambra::SessionTable talks{[this] { return now; }};
    std::unique_ptr<CLoginDlg> dlg;
    std::vector<std::string> offers;

    void SetUp() override
    {
        shell_test::app();
        use_language(ResourceLoader::kEnglishPackage);
        CEnvironment::GetInstance().SetPasswordVault(std::make_shared<MemoryVault>());
        dlg = make_dialog(true);
        dlg->MainFrame()->OpenUrlInNewView("", PageView::kOtherPage);  // a page to hear the status texts
    }
    std::unique_ptr<CLoginDlg> make_dialog(bool with_wizard)
    {
        auto d = std::make_unique<CLoginDlg>(data.path() + "/no_program", std::vector<std::string>{}, data.path());
        d->SetMessageBox([](const std::string&, const std::string&, int) { return 1; });
        d->SetWebChatSessions(&talks);
        if (with_wizard)
            d->SetUpdateWizard([this](const UpdateCheckResult& offer) {
                offers.push_back(offer.packageName);
                return 0;  // the agent declines
            });
        return d;
    }
    CCorvane& control() { return dlg->Control(); }
    bool shows(const std::string& line) const
    {
        for (const QString& l : page_lines(*dlg->MainFrame()))
            if (l.endsWith(QString::fromStdString(line))) return true;
        return false;
    }
    std::vector<std::string> talk_ids()
    {
        std::vector<tambra::WebChatSession> all;
        talks.CopyAll(all);
        std::vector<std::string> ids;
        for (const auto& t : all) ids.push_back(t.callId);
        return ids;
    }
    void add_talk(const std::string& id)
    {
        emit control().OnAddTalkToWebChat("1", "visitor@site", "7001", id, "", "7", "");
    }
};

TEST_F(events_window, LoginOffersTheUpdateOnlyWhenThePlatformSaysSo)
{
    UpdateCheckResult newer;
    newer.status = UpdateCheckResult::kNewerOptional;
    newer.packageName = "Tambra_99.exe";
    dlg->show();
    dlg->m_update = newer;
    emit control().OnLogin(1, 0);  // the platform: no update needed
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(dlg->m_nUpdateStage, 3);
    emit control().OnLogin(1, 1);
    EXPECT_TRUE(offers.empty());  // at most once after a login

    for (const bool with_wizard : {true, false}) {
        std::unique_ptr<CLoginDlg> other = make_dialog(with_wizard);
        other->show();
        other->m_update = newer;
        emit other->Control().OnLogin(1, 1);
        EXPECT_EQ(other->m_nUpdateStage, 4);  // declined, or refused by the desktop's own wizard
    }
    EXPECT_EQ(offers, std::vector<std::string>{"Tambra_99.exe"});
    // The desktop's wizard takes only a cabinet's name from the server.
    EXPECT_NE(log.text().find(" RunUpdateWizard: the update server named no acceptable package\n"), std::string::npos);
}

// The service's notices that the agent is logged out (10: the service is lost, 48: logged out) leave
// no button of the tool bar lit but the settings, whose rule needs no login (the state stays as it was).
TEST_F(events_window, LoggedOutNoticesDarkenTheToolBar)
{
    const auto without_settings = [](std::map<int, bool> buttons) {
        buttons.erase(576);  // the settings
        return buttons;
    };
    const std::map<int, bool> logged_out = without_settings(command_buttons(*dlg->MainFrame()));
    for (const int16_t type : {10, 48}) {
        SCOPED_TRACE(type);
        emit control().OnLogin(1, 0);
        emit control().OnAgentLoginSucc(1, "7001", 0);
        emit control().OnClientStateChange(1);
        ASSERT_NE(without_settings(command_buttons(*dlg->MainFrame())), logged_out) << "lit while waiting";
        emit control().OnUserLoginInfo(type, "");
        EXPECT_EQ(without_settings(command_buttons(*dlg->MainFrame())), logged_out);
    }
}

TEST_F(events_window, ChannelsComeFromTheNameValuePairs)
{
    struct channel_case {
        const char* text;
        bool web_chat, phone;
    };
    const std::vector<channel_case> cases = {
        {"allowTXTCall=true,allowAudioCall=true,maxTXTDialogCount=5", true, true},
        {"allowTXTCall=true,allowAudioCall=false,maxTXTDialogCount=5", true, false},
        {"allowTXTCall=false,allowAudioCall=false,", false, false},
        {"allowTXTCall=TRUE,allowAudioCall=true,", false, true},
        {"allowTXTCall=true", false, true},                      // no "," after the first value
        {"allowTXTCall=true,allowAudioCall=false", true, true},  // none after the second
        {"allowTXTCall,allowAudioCall=false,", false, true},     // the first "=" is the second pair's
        {"", false, true},
    };
    for (const channel_case& c : cases) {
        dlg->MainFrame()->m_bWebChatEnabled = !c.web_chat;
        dlg->MainFrame()->m_bPhoneChannel = !c.phone;
        emit control().OnUserLoginInfo(50, c.text);
        EXPECT_EQ(dlg->MainFrame()->m_bWebChatEnabled, c.web_chat) << c.text;
        EXPECT_EQ(dlg->MainFrame()->m_bPhoneChannel, c.phone) << c.text;
        EXPECT_TRUE(shows(std::string("Type=ActionEvent&Status=UserLoginInfo&Param=") + c.text)) << c.text;
    }
}

TEST_F(events_window, TimeOutsAreTakenOnlyAsTwoDecimalNumbers)
{
    emit control().OnUserLoginInfo(53, "120|30");
    EXPECT_EQ(talks.GetExpiryMs(), 120000u);
    EXPECT_EQ(talks.GetWarningMs(), 90000u);
    for (const char* bad : {"|30", "abc|1", "120", "120|x", "-5|1", "12 |3", "1|2|3", "", "9999999999|1"}) {
        emit control().OnUserLoginInfo(53, bad);
        EXPECT_EQ(talks.GetExpiryMs(), 120000u) << bad;
        EXPECT_EQ(talks.GetWarningMs(), 90000u) << bad;
    }
    const std::string text = log.text();
    EXPECT_NE(text.find(" 获取多渠道超时，time=120|30\n"), std::string::npos);
    EXPECT_NE(text.find(" 多渠道超时异常\n"), std::string::npos);
    EXPECT_NE(text.find(" 获取多渠道超时，time=abc|1\n"), std::string::npos);
}

TEST_F(events_window, WatchStartsWithAVerifiedLoginWhenWebChatIsOnAndEndsAtLogout)
{
    emit control().OnAgentLoginSucc(1, "7001", 0);
    EXPECT_FALSE(dlg->WebChatTimersActive());  // web chat is off
    emit control().OnUserLoginInfo(50, "allowTXTCall=true,allowAudioCall=true,");
    emit control().OnAgentLoginSucc(1, "7001", 0);
    EXPECT_TRUE(dlg->WebChatTimersActive());
    EXPECT_EQ(dlg->WebChatReportPeriodMs(), 60000);  // a third of the 180 s expiry
    emit control().OnAgentLogoutConf(0);
    EXPECT_FALSE(dlg->WebChatTimersActive());
    emit control().OnUserLoginInfo(53, "60|10");
    emit control().OnAgentLoginSucc(1, "7001", 0);
    EXPECT_EQ(dlg->WebChatReportPeriodMs(), 20000);  // expiries of a minute or less
}

TEST_F(events_window, SilentTalksAreAnnouncedOnceThenEnded)
{
    add_talk("c1");
    EXPECT_EQ(talk_ids(), std::vector<std::string>{"c1"});
    EXPECT_TRUE(shows("Type=ActionEvent&Status=AddTalkToWebChat&Param=1|$|visitor@site|$|7001|$|c1|$||$|7|$|"));
    EXPECT_EQ(dlg->MainFrame()->WebChatFlash(), "7");

    now += tambra::SessionTable::kDefaultWarningMs;  // silent exactly as long as the warning waits
    dlg->CheckWebChatTimeout();
    EXPECT_FALSE(shows("Status=WebChatTimeoutNotify&Param=c1|$|visitor@site|$|7001|$|7"));
    now += 1;
    dlg->CheckWebChatTimeout();
    EXPECT_TRUE(shows("Status=WebChatTimeoutNotify&Param=c1|$|visitor@site|$|7001|$|7"));
    const int lines = page_lines(*dlg->MainFrame()).size();
    dlg->CheckWebChatTimeout();
    EXPECT_EQ(page_lines(*dlg->MainFrame()).size(), lines);  // once per quiet spell
    now += tambra::SessionTable::kDefaultExpiryMs - tambra::SessionTable::kDefaultWarningMs;
    dlg->CheckWebChatTimeout();
    EXPECT_TRUE(shows("Status=WebChatTimeout&Param=c1|$|visitor@site|$|7001|$|7"));
    EXPECT_TRUE(talk_ids().empty());
    dlg->MainFrame()->show();
    screenshot(*dlg->MainFrame(), "agent_state_window_web_chat");
}

TEST_F(events_window, EndedTalksLeaveTheWatch)
{
    for (const char* id : {"c1", "c2", "c3"}) add_talk(id);
    emit control().OnUserLoginInfo(51, "c1|$|visitor@site");
    emit control().OnUserLoginInfo(51, "|$|c2");  // no call id before the separator
    emit control().OnUserLoginInfo(51, "c2");
    EXPECT_EQ(talk_ids(), (std::vector<std::string>{"c2", "c3"}));
    EXPECT_TRUE(shows("Type=ActionEvent&Status=EndWebChatTalking&Param=c1|$|visitor@site"));
    EXPECT_TRUE(shows("Type=ActionEvent&Status=EndWebChatTalking&Param=c2"));
    emit control().OnLogin(0, 0);  // a failed login too forgets every talk
    EXPECT_TRUE(talk_ids().empty());
}

// Against the platform: a visitor's talk that stays silent is reported to the ACD with its silence and
// then hung up, and the service's word that it ended reaches the pages.
struct web_chat_login : login_window {
    static platform_sim::agent_record text_agent()
    {
        platform_sim::agent_record a = sim_test::test_agent();
        a.login.allow_text_call = true;
        return a;
    }
    web_chat_login() : login_window(text_agent()) {}

    uint32_t now = 1000;
    tambra::SessionTable talks{[this] { return now; }};
};

TEST_F(web_chat_login, SilentTalkIsReportedThenHungUpAtTheAcd)
{
    open();
    dlg->SetWebChatSessions(&talks);
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_nState == 1; }));
    EXPECT_TRUE(dlg->MainFrame()->m_bWebChatEnabled);
    EXPECT_TRUE(dlg->WebChatTimersActive());  // the channels arrive before the account is verified

    platform_sim::scripted_call visit;
    visit.agent = "7001";
    visit.caller = "visitor@site";
    visit.caller_type = 7;
    visit.talk_type = 1;
    ASSERT_TRUE(session.sim->deliver_call(visit));
    std::vector<tambra::WebChatSession> all;
    ASSERT_TRUE(run_until([&] {
        all.clear();
        talks.CopyAll(all);
        return !all.empty();
    }));
    const std::string id = all[0].callId;

    now += 2500;
    auto& acd = session.sim->get(platform_sim::roles::acd);
    const size_t beats = acd.received({quorvex::Class_HeartBeat, quorvex::Type_HeartBeat}).size();
    dlg->ReportWebChatTimeout();
    ASSERT_TRUE(run_until([&] { return acd.received({quorvex::Class_HeartBeat, quorvex::Type_HeartBeat}).size() > beats; }));
    const auto beat = acd.received({quorvex::Class_HeartBeat, quorvex::Type_HeartBeat}).back();
    const auto* b = beat.as<SIPCCMsg_HeartBeat>();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->chatIdle.size(), 1u);
    EXPECT_EQ(b->chatIdle[0].callID, id);
    EXPECT_EQ(b->chatIdle[0].idleTime, 2);

    now += tambra::SessionTable::kDefaultExpiryMs;
    dlg->CheckWebChatTimeout();
    const auto hangup = acd.wait_for({quorvex::Class_Client, quorvex::Type_Client_AgentHangupCall}, e2e::kProcessWait);
    ASSERT_TRUE(hangup);
    const auto* h = hangup->as<SIPCCMsg_Client_AgentHangupCall>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->callID.value_or(""), id);
    EXPECT_TRUE(main_frame_shows(QString::fromStdString("Status=WebChatTimeout&Param=" + id + "|$|visitor@site")));
    EXPECT_TRUE(run_until([&] { return main_frame_shows(QString::fromStdString("Status=EndWebChatTalking&Param=" + id)); }));
}

}  // namespace
