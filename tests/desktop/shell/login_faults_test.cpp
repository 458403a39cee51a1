// The login window when its service dies: before a login, between the login's first and second event,
// and while the agent is logged in (with and without the reconnection), one stopped and continued right
// before a login, and a password no keyring takes.

#include "login_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"
#include "desktop/browsers_dialogs/dialogs/CallDialogs.h"
#include "desktop/controls/CGradientProgressCtrl.h"
#include "desktop/controls/CXPBitmapButton.h"

#include "platform/test_support.h"
#include "service/foundation/public/TransportKey.h"

#include <csignal>
#include <sys/wait.h>

#include <thread>

using namespace login_test;

namespace {

// Kills the service and waits until it has surely ended (a zombie counts as ended for the control).
void kill_service(CLoginDlg& dlg)
{
    const pid_t pid = dlg.Control().ServicePid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(run_until([&] { return !dlg.Control().IsServiceRunning(); }));
}

class NoKeyring : public PasswordVault {
public:
    bool Store(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
    bool Forget(const std::string&) override { return false; }
};

}  // namespace

TEST_F(login_window, ServiceDeadBeforeTheLoginIsStartedAgainByIt)
{
    open();
    ASSERT_TRUE(run_until([&] { return dlg->Control().GetCallType() == -1; }));  // the link is open
    const pid_t first = dlg->Control().ServicePid();
    kill_service(*dlg);
    ASSERT_TRUE(update_check_ended());
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));
    EXPECT_NE(dlg->Control().ServicePid(), first);
    EXPECT_TRUE(dlg->m_bLoggedOn);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(login_window, ServiceDyingBetweenTheLoginsEventsEndsTheLoginAtOnce)
{
    open();
    // Event 1 arrived (the platform took the login), the ACD sign-in (event 2) has not.
    const QMetaObject::Connection killer = QObject::connect(&dlg->Control(), &CCorvane::OnLogin, dlg.get(), [this](BOOL ok, int16_t) {
        if (ok) ::kill(dlg->Control().ServicePid(), SIGKILL);
    });
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].first, "Login failed");
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());
    EXPECT_TRUE(dlg->AccountEdit()->isEnabled());
    EXPECT_EQ(dlg->Progress()->GetPos(), 0);
    EXPECT_FALSE(dlg->m_bLoggedOn);
    EXPECT_FALSE(dlg->MainFrame()->isVisible());

    // The next try starts a new service and gets through.
    QObject::disconnect(killer);
    boxes.clear();
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(login_window, ServiceDyingWhileLoggedInIsShownAndTheNextLoginWorks)
{
    open();
    const std::map<int, bool> logged_out = command_buttons(*dlg->MainFrame());
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
    ASSERT_NE(command_buttons(*dlg->MainFrame()), logged_out) << "some command is lit for the agent";
    dlg->Dialogs()->OnCommand(CallDialogs::kDialPad);
    ASSERT_TRUE(dlg->Dialogs()->DialPad()->isVisible());
    kill_service(*dlg);
    ASSERT_TRUE(run_until([&] { return !boxes.empty(); }));
    EXPECT_FALSE(dlg->Dialogs()->DialPad()->isVisible()) << "the dial pad closes with the service";
    EXPECT_EQ(boxes[0].second, "The agent service stopped; you are no longer logged in. Please log in again.");
    EXPECT_EQ(dlg->MainFrame()->AgentState(), 0);
    EXPECT_TRUE(main_frame_shows("The agent service stopped"));
    EXPECT_FALSE(dlg->m_bLoggedOn);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());
    EXPECT_EQ(dlg->focusWidget(), dlg->PasswordEdit()) << "the keys go to the password again";
    EXPECT_EQ(command_buttons(*dlg->MainFrame()), logged_out) << "no button acts for an agent no longer logged in";
    EXPECT_FALSE(dlg->Progress()->isVisible()) << "no login runs";
    screenshot(*dlg->MainFrame(), "agent_state_window_service_lost");

    boxes.clear();
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_bLoggedOn && dlg->m_nState != 0; }));
    EXPECT_FALSE(dlg->isVisible());
}

// A service that stops answering is lost as a dead one is; the next login ends it (it would hold the
// data folder for ever) and gets through with a new one, without waiting for the login's time limit.
TEST_F(login_window, ServiceStoppingWhileLoggedInIsEndedAtTheNextLogin)
{
    open();
    dlg->Control().SetSilenceLimit(std::chrono::milliseconds(2500));
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
    const pid_t stopped = dlg->Control().ServicePid();
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    ASSERT_TRUE(run_until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].second, "The agent service stopped; you are no longer logged in. Please log in again.");

    boxes.clear();
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_bLoggedOn && dlg->m_nState != 0; }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(dlg->Control().ServicePid(), stopped);
    EXPECT_NE(::kill(stopped, 0), 0) << "killed and reaped";
}

// A service that was stopped (as under heavy load) and has just continued beats again before its next
// watch: a login right after is taken by it, not by a new one that would lose what it held.
TEST_F(login_window, ServiceContinuedRightBeforeTheLoginIsKept)
{
    open();
    dlg->Control().SetSilenceLimit(std::chrono::milliseconds(2500));
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_bLoggedOn; }));
    const pid_t service = dlg->Control().ServicePid();
    for (const int delay_ms : {0, 20, 100}) {
        SCOPED_TRACE(delay_ms);
        ASSERT_EQ(::kill(service, SIGSTOP), 0);
        ASSERT_TRUE(run_until([&] { return !boxes.empty(); }));
        ASSERT_FALSE(dlg->Control().ServiceAnswers());
        boxes.clear();
        ASSERT_EQ(::kill(service, SIGCONT), 0);
        // No event runs meanwhile: the control's watch does not read the beat first.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        type_login("7001", "s3cret");
        EXPECT_EQ(dlg->Control().ServicePid(), service);
        ASSERT_TRUE(run_until([&] { return dlg->m_bLoggedOn; }));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(dlg->Control().ServicePid(), service);
    }
}

TEST_F(login_window, ServiceDyingWhileLoggedInReconnectsWithAutoReset2)
{
    std::ofstream(data / kConfigFileName, std::ios::app) << "[System]\nAutoReset=2\n";
    open();
    dlg->SetReconnectTick(std::chrono::milliseconds(20));
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
    const size_t logins = session.sim->get(platform_sim::roles::login).received().size();
    const pid_t first = dlg->Control().ServicePid();
    kill_service(*dlg);
    // At once: no state, and the agent reads why.
    ASSERT_TRUE(run_until([&] { return main_frame_shows("reconnecting in 60 s"); }));
    EXPECT_EQ(dlg->MainFrame()->AgentState(), 0);
    // The countdown's end starts a new service, and its first beat logs the same agent on again.
    ASSERT_TRUE(run_until([&] { return session.sim->get(platform_sim::roles::login).received().size() > logins; }));
    EXPECT_NE(dlg->Control().ServicePid(), first);
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(login_window, RememberedPasswordWithoutKeyringIsToldAndNotClaimed)
{
    CEnvironment::GetInstance().SetPasswordVault(std::make_shared<NoKeyring>());
    open();
    QTest::mouseClick(dlg->SavePasswordBox(), Qt::LeftButton);
    type_login("7001", "s3cret");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].second, "The password could not be remembered: no keyring answers on this computer.");
    EXPECT_FALSE(dlg->SavePasswordBox()->GetChecked());
    const std::string config = read(data / kConfigFileName);
    EXPECT_NE(config.find("LoginSavePsw=0"), std::string::npos);
    EXPECT_EQ(config.find("s3cret"), std::string::npos);
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));  // the login itself goes on
}

// One key rule for the service and the platform: the data folder's transport.key. The simulated
// platform here takes the key the way its program does; the service must read the same file.
TEST(TransportKey, ServiceAndPlatformSharingADataFolderAgree)
{
    test_support::temp_dir keyless;
    const std::string key = "a-key-of-16-byte";
    const auto write_key = [&](const fs::path& folder) {
        fs::create_directories(folder);
        const fs::path file = folder / "transport.key";
        std::ofstream(file, std::ios::binary) << key;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        return folder.string();
    };
    test_support::temp_dir platform_data;
    ASSERT_TRUE(quorvex::init_transport_key(write_key(platform_data.path())));
    {
        shell_test::corvane_session s("transport_key");
        write_key(s.box.root() / "documents" / "Orvantel");
        bool logged_in = false;
        QObject::connect(&s.corvane, &CCorvane::OnLogin, [&](BOOL ok, int16_t) { logged_in = ok != 0; });
        ASSERT_TRUE(s.start());
        s.logon();
        EXPECT_TRUE(run_until([&] { return logged_in; }));
    }
    ASSERT_TRUE(quorvex::init_transport_key(keyless.path()));  // the built-in key again
}
