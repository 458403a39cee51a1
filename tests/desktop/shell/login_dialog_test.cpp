// The login window against the real service and the simulated platform: the agent types into it.

#include "login_fixture.h"

#include "desktop/controls/CGradientProgressCtrl.h"
#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/PasswordVault.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/shell/CACDAutoLoginDlg.h"
#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/CLoginNameHistoryDlg.h"
#include "desktop/shell/CLoginSettingsDlg.h"
#include "desktop/controls/CShadeButtonST.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace login_test;

// The login comes through in stages, and each stage is polled because it arrives through the event
// loop: first the main window takes the login window's place, then the agent's state reaches the
// login window, then the main window. The checks on stored data come last, when whatever the login
// writes has had its chance to be written.
TEST_F(login_window, TypedLoginReachesTheAcdAndHandsOverToTheStateWindow)
{
    open();
    EXPECT_EQ(dlg->focusWidget(), dlg->AccountEdit()) << "what the agent types goes to the account";
    screenshot(*dlg, "login_window_en");
    type_login("7001", "s3cret");
    EXPECT_FALSE(dlg->LoginButton()->isEnabled());  // until the login ends
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(dlg->m_bLoggedOn);
    EXPECT_EQ(dlg->m_strAccount, "7001");
    // The log-on again (DISPID 5) after event 1 lets the ACD sign the agent in: its state arrives.
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
    // The main window holds its own copy of the agent's state, so a nonzero m_nState in the login
    // window does not yet prove that the frame has been told.
    EXPECT_TRUE(run_until([&] { return dlg->MainFrame()->AgentState() != 0; }));
    EXPECT_TRUE(main_frame_shows("Status=UserLoginSucc"));
    EXPECT_TRUE(main_frame_shows("Type=AgentStatus"));
    screenshot(*dlg->MainFrame(), "main_window_after_login");
    EXPECT_TRUE(boxes.empty());
    // Nothing of the password in the settings or the keyring: the agent did not ask to keep it.
    EXPECT_EQ(read(data / kConfigFileName).find("s3cret"), std::string::npos);
    // The secrets are compared by value, so a password kept under an unexpected name fails the
    // test too.
    for (const auto& [name, secret] : vault->secrets) EXPECT_NE(secret, "s3cret") << name;
    EXPECT_FALSE(session.sim->get(platform_sim::roles::acd).received().empty());
}

// The second window shares nothing with the first but the data directory and the keyring, so the
// filled edits and the ticked box show that account, password and choice outlive the window.
TEST_F(login_window, SavedPasswordGoesToTheKeyringAndFillsTheNextWindow)
{
    open();
    // The box has to be ticked before type_login, which also submits the login; a later tick would
    // come after the password was sent.
    QTest::mouseClick(dlg->SavePasswordBox(), Qt::LeftButton);
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));
    // Even when the agent asks to keep the password, the settings file must not hold it in plain
    // text; the keyring is its place.
    EXPECT_EQ(read(data / kConfigFileName).find("s3cret"), std::string::npos);
    dlg.reset();
    open();
    EXPECT_EQ(dlg->AccountEdit()->text(), "7001");
    EXPECT_EQ(dlg->PasswordEdit()->text(), "s3cret");
    EXPECT_TRUE(dlg->SavePasswordBox()->GetChecked());
    EXPECT_EQ(dlg->focusWidget(), dlg->PasswordEdit()) << "the account is there: the password is next";
    EXPECT_EQ(dlg->PasswordEdit()->selectedText(), "s3cret") << "typing replaces it";
}

// One login writes the history; a new window then picks the name from the list. The history file
// holds numbered names such as 1=7001 and no password, so the password filled in after the pick
// has to come from somewhere else.
TEST_F(login_window, HistoryKeepsTheNameAndItsPopUpPicksIt)
{
    open();
    QTest::mouseClick(dlg->SavePasswordBox(), Qt::LeftButton);
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));
    const std::string history = read(data / kHistoryFileName);
    EXPECT_NE(history.find("1=7001"), std::string::npos);
    EXPECT_EQ(history.find("s3cret"), std::string::npos);
    dlg.reset();
    open();
    // A new window fills in the last saved account and password by itself. Without emptying both
    // edits, the checks after the pick would pass even if the pick did nothing.
    dlg->AccountEdit()->clear();
    dlg->PasswordEdit()->clear();
    QTest::mouseClick(dlg->HistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(dlg->HistoryDlg()->isVisible());
    screenshot(*dlg->HistoryDlg(), "login_history_popup_en");
    {
        use_language(ResourceLoader::kChinesePackage);
        // The pop-up is built after the language change and so shows Chinese captions, while the
        // login window's own pop-up is left alone. The language holds for the whole process, hence
        // the switch back to English at the end of the block.
        CLoginNameHistoryDlg chinese(data.string());
        EXPECT_EQ(chinese.findChild<CMyShadeButtonST*>("569")->text(), QString::fromUtf8("清除列表"));
        chinese.show();
        screenshot(chinese, "login_history_popup_zh");
        use_language(ResourceLoader::kEnglishPackage);
    }
    // Enter leaves the drop-down as it is on its clear button.
    auto* clear = dlg->HistoryDlg()->findChild<CMyShadeButtonST*>("569");
    // The key goes to the clear button itself, the place where a Return taken as a click would
    // empty the list. The file is therefore read as well as the pop-up's visibility.
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, Qt::Key_Return);
    EXPECT_TRUE(dlg->HistoryDlg()->isVisible());
    EXPECT_NE(read(data / kHistoryFileName).find("1=7001"), std::string::npos) << "the list is kept";
    auto* row = dlg->HistoryDlg()->findChild<CMyShadeButtonST*>("23000");
    // Stops the test here if the list has no such row; the click below would otherwise be sent to
    // a null widget.
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_FALSE(dlg->HistoryDlg()->isVisible());
    EXPECT_EQ(dlg->AccountEdit()->text(), "7001");
    EXPECT_EQ(dlg->PasswordEdit()->text(), "s3cret");  // remembered for this account, from the keyring
    EXPECT_EQ(dlg->focusWidget(), dlg->PasswordEdit()) << "the password is next";
    EXPECT_EQ(dlg->PasswordEdit()->selectedText(), "s3cret") << "typing replaces it";
}

// Covers both ends of the history: which names are refused, and which ten stay when more are
// added. The results are read through new dialogs on the same directory, so they show what reached
// the file and not just what the first dialog remembers.
TEST_F(login_window, HistoryRefusesNamesItCannotHoldAndKeepsTen)
{
    open();
    CLoginNameHistoryDlg& h = *dlg->HistoryDlg();
    for (const std::string& bad : std::vector<std::string>{"", "a|b", "a\tb", "a\nb", std::string(260, 'x')}) EXPECT_FALSE(h.AddLoginNameToHistory(bad)) << bad;
    // 130 Chinese characters are 260 platform bytes: one over the file's limit.
    std::string chinese;
    for (int i = 0; i < 130; ++i) chinese += "张";
    EXPECT_FALSE(h.AddLoginNameToHistory(chinese));
    // substr counts UTF-8 bytes, three for this character, so the cut falls between characters:
    // 129 of them remain, which are 258 platform bytes and within the limit.
    EXPECT_TRUE(h.AddLoginNameToHistory(chinese.substr(0, 3 * 129)));
    // With the long Chinese name added above, thirteen names go in. The newest stands first and
    // ten stay: agent11 down to agent2, while agent1, agent0 and the Chinese name fall out at the
    // end.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(h.AddLoginNameToHistory("agent" + std::to_string(i)));
    ASSERT_TRUE(h.AddLoginNameToHistory("agent5"));  // known: stays where it is
    CLoginNameHistoryDlg again(data.string());
    const std::vector<std::string> names = again.Names();
    ASSERT_EQ(names.size(), 10u);
    // agent5 was added last but was already known. Had it been moved to the front, it would stand
    // here instead of agent11.
    EXPECT_EQ(names.front(), "agent11");
    EXPECT_EQ(names.back(), "agent2");
    again.Clear();
    // A third dialog reads the file anew, which shows that Clear emptied the stored list and not
    // just the one in memory.
    EXPECT_TRUE(CLoginNameHistoryDlg(data.string()).Names().empty());
}

// Follows a login server from the settings dialog into the file and on to a login from the same
// login window, which stays open throughout. On the way, bad addresses must be refused and a
// cancelled change must leave no trace.
TEST_F(login_window, SettingsDialogsServerIsUsedByTheNextLogin)
{
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before open() builds the window. Opened without append, it also replaces whatever the file
    // held.
    std::ofstream(data / kConfigFileName) << "[LoginSettings]\nUseUserDefinedServer=0\n";
    open();
    QTest::mouseClick(dlg->findChild<CXPBitmapButton*>("595"), Qt::LeftButton);
    CLoginSettingsDlg* settings = dlg->SettingsDlg();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->focusWidget(), settings->Switch(0)) << "opened by a click, the keys are on the first switch too";
    // The input follows its switch: disabled while the switch is off, enabled by the click below.
    EXPECT_FALSE(settings->Input(0)->isEnabled());
    QTest::mouseClick(settings->Switch(0), Qt::LeftButton);
    ASSERT_TRUE(settings->Input(0)->isEnabled());
    for (const char* refused : {"", "0.0.0.0", "not an address"}) {
        boxes.clear();
        settings->Input(0)->setText(refused);
        QTest::mouseClick(settings->OkButton(), Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u) << refused;
        EXPECT_EQ(boxes[0].second, "Please enter the login server's address.");
        EXPECT_TRUE(settings->isVisible());
    }
    // The last refused text is still in the input, and keyClicks adds to what is there instead of
    // replacing it.
    settings->Input(0)->clear();
    QTest::keyClicks(settings->Input(0), QString::fromStdString(session.sim->get(platform_sim::roles::redirect).address()));
    screenshot(*settings, "login_settings_en");
    // Emptied once more so that the check after Enter proves the address was accepted without a
    // message.
    boxes.clear();
    QTest::keyClick(settings->Input(0), Qt::Key_Return);  // Enter in the input is OK
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_NE(read(data / kConfigFileName).find("UseUserDefinedServer=1"), std::string::npos);

    // A switch clicked on in a showing that was cancelled shows off again and asks for nothing.
    QTest::mouseClick(dlg->findChild<CXPBitmapButton*>("595"), Qt::LeftButton);
    QTest::mouseClick(settings->Switch(1), Qt::LeftButton);
    settings->hide();
    QTest::mouseClick(dlg->findChild<CXPBitmapButton*>("595"), Qt::LeftButton);
    ASSERT_TRUE(settings->isVisible());
    QTest::mouseClick(settings->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(settings->isVisible());
    // No new login window was opened since the server was entered, so this login shows that the
    // setting takes effect without a restart.
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible(); }));
}

// Opened by Space on the gear, the settings have the keys on their first switch with the focus cue:
// Space ticks it, and OK comes only by Enter; each showing starts there again.
TEST_F(login_window, SettingsOpenByKeysAtTheFirstSwitch)
{
    std::ofstream(data / kConfigFileName) << "[LoginSettings]\nUseUserDefinedServer=0\n";
    open();
    auto* gear = dlg->findChild<CXPBitmapButton*>("595");
    // Opens the dialog as a keyboard user would and returns it once its window is active. The wait
    // matters because QApplication::focusWidget() reports the focus of the active window; a dialog
    // that never gets there comes back as null and fails the caller's assertion.
    const auto open_settings = [&] {
        gear->setFocus(Qt::TabFocusReason);
        QTest::keyClick(gear, Qt::Key_Space);
        CLoginSettingsDlg* shown = dlg->SettingsDlg();
        return shown && QTest::qWaitForWindowActive(shown) ? shown : nullptr;
    };
    CLoginSettingsDlg* settings = open_settings();
    ASSERT_NE(settings, nullptr);
    // This asks for the application's real keyboard focus, which is stricter than the dialog's own
    // focusWidget(): that one also answers for a window that is not active.
    ASSERT_EQ(QApplication::focusWidget(), settings->Switch(0));
    EXPECT_TRUE(settings->Switch(0)->ShowsFocusCue());
    EXPECT_FALSE(settings->OkButton()->hasFocus());
    QTest::keyClick(settings->Switch(0), Qt::Key_Space);
    EXPECT_TRUE(settings->isVisible()) << "Space ticks the switch, not OK";
    EXPECT_TRUE(settings->Switch(0)->GetChecked());
    EXPECT_TRUE(settings->Input(0)->isEnabled());
    // Tab reaches the input because the tick has just enabled it; Qt passes over disabled widgets
    // in the tab order.
    QTest::keyClick(settings->Switch(0), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), settings->Input(0));
    QTest::keyClicks(settings->Input(0), QString::fromStdString(session.sim->get(platform_sim::roles::redirect).address()));
    QTest::keyClick(settings->Input(0), Qt::Key_Return);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_NE(read(data / kConfigFileName).find("UseUserDefinedServer=1"), std::string::npos);

    // The same pointer must come back: the dialog is shown again, not built anew, so its starting
    // focus has to be set at each showing.
    ASSERT_EQ(open_settings(), settings);
    EXPECT_EQ(QApplication::focusWidget(), settings->Switch(0)) << "each showing starts at the first switch";
    // The first round saved the switch as on, so this Space turns it off. Enter then closes the
    // dialog and writes 0 to the file.
    QTest::keyClick(settings->Switch(0), Qt::Key_Space);
    EXPECT_FALSE(settings->Switch(0)->GetChecked());
    QTest::keyClick(settings->Switch(0), Qt::Key_Return);  // Enter on a switch is OK
    EXPECT_FALSE(settings->isVisible());
    EXPECT_NE(read(data / kConfigFileName).find("UseUserDefinedServer=0"), std::string::npos);
}

// SIGSTOP freezes the service without ending it, so the window can notice the loss by its silence
// alone. The expected course is: the state falls to 0, the countdown runs and is shown in the main
// window, and after SIGCONT the account logs on again without the agent typing anything.
TEST_F(login_window, ReconnectsWhenTheServiceStopsBeatingAndComesBack)
{
    // Opened to append, so that settings already in the file stay, and written before open()
    // builds the window.
    std::ofstream(data / kConfigFileName, std::ios::app) << "[System]\nAutoReset=2\n";
    open();
    // After three seconds without a sign from the service it counts as lost. The 50 ms tick below
    // speeds up the countdown, which otherwise takes its steps in seconds.
    dlg->Control().SetSilenceLimit(std::chrono::milliseconds(3000));
    dlg->SetReconnectTick(std::chrono::milliseconds(50));
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
    // The first login has already left messages at the login server, so the second can be told
    // only by growth over this count.
    const size_t logins = session.sim->get(platform_sim::roles::login).received().size();
    // The process id is kept so that the signal to continue goes to the very process that was
    // stopped.
    const pid_t service = dlg->Control().ServicePid();
    ::kill(service, SIGSTOP);
    // Both conditions are needed: a state of 0 shows that the loss was noticed, and the falling
    // counter that the countdown is moving.
    ASSERT_TRUE(run_until([&] { return dlg->m_nState == 0 && dlg->ReconnectCounter() < 55; }));
    EXPECT_TRUE(run_until([&] { return dlg->MainFrame()->AgentState() == 0; }));
    EXPECT_TRUE(main_frame_shows("reconnecting in"));
    ::kill(service, SIGCONT);
    // Back: the countdown stops and the same account logs on again, its password still at hand.
    ASSERT_TRUE(run_until([&] { return session.sim->get(platform_sim::roles::login).received().size() > logins; }));
    // The counter is back at its full value, so a later loss starts its countdown from the top.
    EXPECT_EQ(dlg->ReconnectCounter(), CLoginDlg::kReconnectSeconds);
    ASSERT_TRUE(run_until([&] { return dlg->m_nState != 0; }));
}

// One refused login has to show up in two places: the box gets title and reason separately, the
// main window's status line gets them joined behind a system message prefix. Each language has its
// own punctuation for the joined sentence, so the expected status is written out in full.
TEST_F(login_window, WrongPasswordShowsTheReasonInTheAgentsLanguage)
{
    for (const auto& [package, title, reason, status, window_title] :
         {std::tuple{ResourceLoader::kEnglishPackage, "Login failed", "Wrong account or password.",
                     "System message:  Login failed. Wrong account or password.", "Orvantel - Log in"},
          std::tuple{ResourceLoader::kChinesePackage, "登录失败", "账号或密码错误。",
                     "系统消息： 登录失败，账号或密码错误。", "Orvantel － 登录"}}) {
        // The language is set before open(), so that the window is built with its texts; the reset
        // at the end of the round makes the next window start in the other language.
        use_language(package);
        boxes.clear();
        open();
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(window_title));
        type_login("7001", "wrong");
        ASSERT_TRUE(run_until([&] { return !boxes.empty(); })) << package;
        EXPECT_EQ(boxes[0].first, title);
        EXPECT_EQ(boxes[0].second, reason);
        // The main window already takes messages while it is still hidden behind the login window,
        // so its status text can be read after a failed login.
        EXPECT_EQ(dlg->MainFrame()->SystemMessageText(), QString::fromUtf8(status));
        EXPECT_TRUE(dlg->LoginButton()->isEnabled());  // the agent can try again
        EXPECT_EQ(dlg->Progress()->GetPos(), 0);
        EXPECT_TRUE(dlg->isVisible());
        // Turning one side into a std::string compares the characters; two plain const char
        // pointers would be compared by address.
        const std::string suffix = package == std::string(ResourceLoader::kEnglishPackage) ? "en" : "zh";
        screenshot(*dlg, "login_window_" + suffix);
        // The fixture records the message instead of showing a box, so a real one is built from
        // the recorded title and text for the picture.
        CMyMsgBoxDlg box(boxes[0].first, boxes[0].second, 0);
        box.show();
        screenshot(box, "login_failure_box_" + suffix);
        dlg.reset();
    }
}

// Without a login server the platform's address cannot be resolved: the box says where the server is set.
TEST_F(login_window, NoLoginServerSaysWhereItIsSet)
{
    // The switch is on but the address is empty, so the login has no server to ask. Both rounds of
    // the loop start from this file.
    std::ofstream(data / kConfigFileName) << "[LoginSettings]\nUseUserDefinedServer=1\nUserDefinedLoginServerIP=\n";
    for (const auto& [package, reason] :
         {std::pair{ResourceLoader::kEnglishPackage,
                    "The platform's address cannot be resolved. Set the login server with the settings button at the "
                    "top right of the login window."},
          std::pair{ResourceLoader::kChinesePackage, "无法解析平台地址。请用登录窗口右上方的设置按钮设置登录服务器。"}}) {
        use_language(package);
        boxes.clear();
        open();
        type_login("7001", "s3cret");
        ASSERT_TRUE(run_until([&] { return !boxes.empty(); })) << package;
        EXPECT_EQ(boxes[0].second, reason);
        const std::string suffix = package == std::string(ResourceLoader::kEnglishPackage) ? "en" : "zh";
        CMyMsgBoxDlg box(boxes[0].first, boxes[0].second, 0);
        box.show();
        screenshot(box, "login_no_server_box_" + suffix);
        dlg.reset();
    }
    // The language stays set for the whole process, and the loop ends in Chinese.
    use_language(ResourceLoader::kEnglishPackage);
}

// These mistakes are caught in the window itself, so the box is there as soon as type_login
// returns. The one password of allowed length at the end needs run_until, because its refusal
// comes back from the platform.
TEST_F(login_window, TypingMistakesAreRefusedBeforeAnythingIsSent)
{
    open();
    struct typed_case {
        QString account, password;
        const char* title;
        const char* text;
    };
    // Spaces alone count as nothing entered, for the account as well as the password. A missing
    // entry gives a Notice, a password over the limit an Error.
    const std::vector<typed_case> cases = {
        {"", "s3cret", "Notice", "Please enter your account."},
        {"   ", "s3cret", "Notice", "Please enter your account."},
        {"7001", "  ", "Notice", "Please enter your password."},
        // 17 Chinese characters are 34 bytes for the platform: too long, though only 17 characters.
        {"7001", QString::fromUtf8("密码密码密码密码密码密码密码密码密"), "Error",
         "The password is too long (at most 32 bytes)."},
        {"7001", QString(33, 'x'), "Error", "The password is too long (at most 32 bytes)."},
    };
    for (const typed_case& c : cases) {
        boxes.clear();
        type_login(c.account, c.password);
        // Exactly one box, checked without waiting: a second would mean that the window went on
        // after the first refusal.
        ASSERT_EQ(boxes.size(), 1u) << c.text;
        EXPECT_EQ(boxes[0].first, c.title);
        EXPECT_EQ(boxes[0].second, c.text);
        EXPECT_TRUE(dlg->LoginButton()->isEnabled());
        // The edit to correct has the keys, its text selected so that typing replaces it.
        const COVEditCtrl* const to_correct = c.account.trimmed().isEmpty() ? dlg->AccountEdit() : dlg->PasswordEdit();
        EXPECT_EQ(dlg->focusWidget(), to_correct) << c.text;
        // For the empty account both sides are empty; it is the rows with spaces or a long
        // password that prove the selection.
        EXPECT_EQ(to_correct->selectedText(), to_correct->text()) << c.text;
    }
    // 32 bytes exactly go out (and fail at the platform as a wrong password).
    boxes.clear();
    // Sixteen characters at two platform bytes each make 32. In UTF-8 they would be 48, so this
    // also shows that the limit is counted in the platform's encoding.
    type_login("7001", QString::fromUtf8("密码密码密码密码密码密码密码密码"));
    ASSERT_TRUE(run_until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].second, "Wrong account or password.");
}

// The service is stopped, not ended, so the connection stays open and no error comes back; the
// window's own time limit has to end the login.
TEST_F(login_window, LoginWithoutAnswerEndsWithAMessage)
{
    open();
    // Set before the login starts, so that the wait lasts 300 ms in this test.
    dlg->SetLoginAnswerLimit(std::chrono::milliseconds(300));
    ::kill(dlg->Control().ServicePid(), SIGSTOP);  // the service takes the call and says nothing
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].first, "Login failed");
    EXPECT_EQ(boxes[0].second, "The agent service did not answer the login. Please try again.");
    // A login that ran out of time must give the button back, or the agent could not follow the
    // advice to try again.
    EXPECT_TRUE(dlg->LoginButton()->isEnabled());
    ::kill(dlg->Control().ServicePid(), SIGCONT);
}

// The window is built by hand here, not with open(), because the result of SetUp is what the test
// is about: it must return false, say why once and leave no way to log in.
TEST_F(login_window, MissingServiceDisablesTheLoginAndSaysSo)
{
    // The service's program has to be gone before SetUp looks for it.
    fs::remove(program / "Quorvex");
    dlg = std::make_unique<CLoginDlg>(program.string(), session.box.env(), data.string());
    // Installed before SetUp, which already raises the message; otherwise a real box would wait
    // for an answer.
    dlg->SetMessageBox([this](const std::string& title, const std::string& text, int) {
        boxes.emplace_back(title, text);
        return 2;
    });
    EXPECT_FALSE(dlg->SetUp(1));
    EXPECT_FALSE(dlg->LoginButton()->isEnabled());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Alert");
    EXPECT_EQ(boxes[0].second, "Program files are missing. Update the desktop now?");
}

TEST(LoginLanguageTokens, KeysAreReplacedWhileAnOpeningTagComesFirst)
{
    shell_test::app();
    use_language(ResourceLoader::kEnglishPackage);
    // A mark directly after a token is adapted to the language: in English the comma after the
    // failure text becomes a space and a colon of either width becomes a colon and a space. Marks
    // elsewhere stay, as both commas in the fifth row do. An unknown key gives STRING_NOT_FOUND. A
    // tag that is never closed stays as it is, and a closing tag before the first opening one
    // leaves the whole text unchanged, even with a good token after it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<LC>STRING_AGENT</LC>[7001]<LC>STRING_LOGIN_FAIL</LC>,x", "Agent [7001] login failed. x"},
        {"<LC>STRING_AGENT</LC>[7001]<LC>STRING_LOGIN_SUCC</LC>", "Agent [7001] logged in."},
        // The service's own marks after a text become the language's.
        {"<LC>STRING_CALLER</LC>：138  <LC>STRING_CALLEE</LC>：800", "caller: 138  callee: 800"},
        {"<LC>STRING_CALL_FAIL</LC>:busy", "The call failed: busy"},
        {"，<LC>STRING_CALLER</LC>x,", "，callerx,"},
        {"<LC>STRING_NOPE</LC>", "STRING_NOT_FOUND"},
        {"a<LC>STRING_AGENT", "a<LC>STRING_AGENT"},
        {"</LC>x<LC>STRING_AGENT</LC>", "</LC>x<LC>STRING_AGENT</LC>"},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CLoginDlg::ReplaceLanguageTokens(in), out) << in;
    // A text that holds its own token is put in once.
    SetDesktopTextSource([](const std::string&, const std::string& key) { return "[<LC>" + key + "</LC>]"; });
    // The search goes on behind the inserted text. Searching that text again would find the same
    // token without end, yet B further on must still be replaced.
    EXPECT_EQ(CLoginDlg::ReplaceLanguageTokens("<LC>A</LC> <LC>B</LC>"), "[<LC>A</LC>] [<LC>B</LC>]");
    // This also puts the package's texts back in place of the source installed above, as the
    // Chinese result below needs.
    use_language(ResourceLoader::kChinesePackage);
    // The same marks come out differently here: the full-width colon stays as it is and the ASCII
    // comma becomes a full-width one.
    EXPECT_EQ(CLoginDlg::ReplaceLanguageTokens("<LC>STRING_CALLER</LC>：138 <LC>STRING_LOGIN_FAIL</LC>,x"),
              "主叫：138 登录失败，x");
    use_language(ResourceLoader::kEnglishPackage);
}

TEST(AcdAutoLoginCountdown, CountsDownAndHides)
{
    shell_test::app();
    use_language(ResourceLoader::kEnglishPackage);
    CACDAutoLoginDlg dlg;
    // A countdown of zero has nothing to wait for, so the window must not even appear.
    dlg.Start(0);
    EXPECT_FALSE(dlg.isVisible());
    // Ten milliseconds a step instead of a second. The first text is read before the event loop
    // runs again, so it still shows the full count of 2.
    dlg.SetTick(10);
    dlg.Start(2);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Text(), "The system is loading. Please wait... (2 s)");
    ASSERT_TRUE(run_until([&] { return dlg.Remaining() == 1; }));
    EXPECT_TRUE(dlg.Text().contains("(1 s)"));
    ASSERT_TRUE(run_until([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.Remaining(), 0);
}

TEST(AcdAutoLoginCountdown, SpeaksTheLanguageOfThePackage)
{
    shell_test::app();
    const struct {
        const char* package;
        const char* title;
        const char* countdown;
        const char* shot;
    } languages[] = {
        {ResourceLoader::kEnglishPackage, "Logging in", "The system is loading. Please wait... (5 s)", "acd_auto_login_en"},
        {ResourceLoader::kChinesePackage, "登录中", "系统正在加载中，请稍候……（5秒）", "acd_auto_login_zh"},
    };
    for (const auto& l : languages) {
        // The language comes first, then the dialog, which is new in each round so that no caption
        // is left over from the other language.
        use_language(l.package);
        CACDAutoLoginDlg dlg;
        // The tick is left at its normal length here, so the text still shows the starting 5 when
        // it is read.
        dlg.Start(5);
        EXPECT_EQ(dlg.findChild<QLabel*>("891")->text(), QString::fromUtf8(l.title));
        EXPECT_EQ(dlg.Text(), QString::fromUtf8(l.countdown));
        screenshot(dlg, l.shot);
    }
    use_language(ResourceLoader::kEnglishPackage);
}
