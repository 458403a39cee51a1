// The Tambra_Client program driven by keys on a real display under a window manager, as an agent does:
// a window opens, or comes back, with the keys where the agent works, never on a title-bar button that
// the first Space would act on (after a login by keys or by the mouse, the main window's page); back
// from the login settings the keys are in the login form; and a second start brings the running
// desktop's window forward, from the tray too and whatever language the running one speaks. The
// settings opened from the main window are its own: above it, forward at a second press, closed by
// Escape. Screenshots of the windows as they open under the build folder.

#include "display_session.h"

#include "desktop/shell/CKalvoraApp.h"
#include "desktop/shell/frame/FrameImages.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace program_test;
using shell_test::run_until;

namespace {

const QPoint kAccountEdit(220, 149), kPasswordEdit(220, 198), kLoginButton(224, 288);  // in the login window
const QPoint kNumberEdit(242, 34);                                                       // in the main window
const QPoint kOnThePage(40, 120);  // from the main window's bottom left
const QPoint kSettingsTitle(30, 20);                    // in the settings
constexpr int kGatewaysFromBottom = 78;                 // the settings' out-dial lines button
constexpr int kTrayIconMost = 64;  // pixels wide
const QRect kFirstSwitch(58, 46, 16, 16);               // "Use this login server", in the login settings

}  // namespace

// The session's language is the program's: the ctest entries run these tests once in each, under openbox.
// (The names are short: the sandbox's runtime folder, which holds the window's socket, is named after them.)
struct focus_by_keys : display_session {
    std::optional<on_screen_window> login;
    pid_t tray_host = -1;

    void SetUp() override
    {
        display_session::SetUp();
        if (IsSkipped()) return;
        if (command_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") == std::string::npos)
            GTEST_SKIP() << "activation and minimising are the window manager's";
    }
    void TearDown() override
    {
        display_session::TearDown();
        if (tray_host > 0) {
            ::kill(tray_host, SIGTERM);
            ::waitpid(tray_host, nullptr, 0);
        }
    }
    // The program started, its update check over (the login button waits for it), with the keys.
    void open()
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(box.wait_for_log("获取升级信息失败！")) << "the update check ends at once without a server";
        ASSERT_TRUE(run_until([&] {
            const std::vector<std::string> shown = windows();
            if (shown.size() == 1) login = on_screen_window::at(shown[0]);
            return login && shown_and_active(login->id);
        })) << windows_report("Tambra_Client");
    }
    // The account, Tab, the password and Enter, as typed into a window that starts at the account.
    static void log_in_by_keys()
    {
        command_output("xdotool type 7001");
        command_output("xdotool key Tab");
        command_output("xdotool type s3cret");
        command_output("xdotool key Return");
    }
    // The program's visible windows but its tray icon's (a small window inside the tray host).
    static std::vector<std::string> windows()
    {
        std::vector<std::string> ids = visible_windows("Tambra_Client");
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](const std::string& id) { return on_screen_window::at(id).width() < kTrayIconMost; }),
                  ids.end());
        return ids;
    }
    // A window of the program other than those known, once it shows.
    std::optional<on_screen_window> new_window(const std::vector<std::string>& known)
    {
        std::optional<on_screen_window> found;
        run_until([&] {
            for (const std::string& id : windows())
                if (std::find(known.begin(), known.end(), id) == known.end()) found = on_screen_window::at(id);
            return found.has_value();
        });
        return found;
    }
    // The main window once it has taken the login window's place and has the keys.
    std::optional<on_screen_window> main_window()
    {
        std::optional<on_screen_window> main;
        run_until([&] {
            const std::vector<std::string> shown = windows();
            if (shown.size() == 1 && shown[0] != login->id) main = on_screen_window::at(shown[0]);
            return main && shown_and_active(main->id);
        });
        return main;
    }
};

// Space, the first key an agent may press, acts on no title-bar button (minimise, close to the tray,
// exit): once the exit's key (Alt+Q) after it has brought its box up, the main window still shows. The
// box takes the keys with its OK button; Escape leaves the desktop running.
struct focus_login : focus_by_keys, ::testing::WithParamInterface<bool> {};

TEST_P(focus_login, SpaceKeepsMain)
{
    const bool by_mouse = GetParam();
    ASSERT_NO_FATAL_FAILURE(open());
    if (by_mouse) {
        login->click(kAccountEdit.x(), kAccountEdit.y());
        command_output("xdotool type 7001");
        login->click(kPasswordEdit.x(), kPasswordEdit.y());
        command_output("xdotool type s3cret");
        login->click(kLoginButton.x(), kLoginButton.y());
    } else {
        log_in_by_keys();
    }
    const std::optional<on_screen_window> main = main_window();
    ASSERT_TRUE(main);

    command_output("xdotool key space alt+q");
    const std::optional<on_screen_window> exit_box = new_window({login->id, main->id});
    ASSERT_TRUE(exit_box) << "no exit box: the main window is " << x_state(main->id);
    EXPECT_TRUE(x_state(main->id).find("Normal") != std::string::npos) << x_state(main->id);
    EXPECT_TRUE(run_until([&] { return shown_and_active(exit_box->id); }));
    window_screenshot(*exit_box, "exit_box_after_login");
    command_output("xdotool key Escape");
    EXPECT_TRUE(run_until([&] { return shown_and_active(main->id); }));
    window_screenshot(*main, std::string("main_window_after_login_by_") + (by_mouse ? "mouse" : "keys"));
    EXPECT_TRUE(desktop_runs());
}

INSTANTIATE_TEST_SUITE_P(by, focus_login, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "mouse" : "keys"; });

// The settings in the README's order by keys (the gear, "Use this login server", the address, OK by
// Enter): they open with the cue on their first switch, where Space ticks it, and Escape closes them;
// what is typed next is the login: the account, or only the password when the account is remembered.
struct focus_settings : focus_by_keys, ::testing::WithParamInterface<bool> {};

TEST_P(focus_settings, LoginTypedNext)
{
    const bool remembered = GetParam();
    std::ofstream(box.root() / "documents" / "Orvantel" / "Config.ini")
        << "[LoginSettings]\nLoginSaveInfo=1\nLoginUserName=" << (remembered ? "7001" : "") << "\n";
    ASSERT_NO_FATAL_FAILURE(open());
    // Back from the account (or the password, where the window starts with a remembered account)
    // round to the gear: close, minimise, settings.
    const auto open_settings = [&] {
        command_output(std::string("xdotool key ") + (remembered ? "shift+Tab " : "") + "shift+Tab shift+Tab shift+Tab space");
        std::optional<on_screen_window> shown = new_window({login->id});
        return shown && run_until([&] { return shown_and_active(shown->id); }) ? shown : std::nullopt;
    };
    std::optional<on_screen_window> settings = open_settings();
    ASSERT_TRUE(settings) << windows_report("Tambra_Client");
    const auto first_switch_cue = [&] { return cue_round(window_picture(*settings, kFirstSwitch), QRect(QPoint(), kFirstSwitch.size())); };
    // The dialog starts at its first switch with the focus cue; Escape closes it, back to the form.
    EXPECT_TRUE(run_until(first_switch_cue)) << "the first switch shows the cue";
    window_screenshot(*settings, std::string("login_settings_opened_by_keys_") + (remembered ? "remembered" : "blank"));
    command_output("xdotool key Escape");
    ASSERT_TRUE(run_until([&] { return windows() == std::vector<std::string>{login->id} && shown_and_active(login->id); }))
        << windows_report("Tambra_Client");
    settings = open_settings();
    ASSERT_TRUE(settings) << windows_report("Tambra_Client");
    // Space ticks the first switch (OK would close the dialog); on to its address, and Enter is OK.
    command_output("xdotool key space");
    EXPECT_TRUE(run_until([&] { return first_switch_cue() && shown_and_active(settings->id); }));
    window_screenshot(*settings, std::string("login_settings_ticked_by_space_") + (remembered ? "remembered" : "blank"));
    command_output("xdotool key Tab");
    command_output("xdotool type " + sim->get(platform_sim::roles::redirect).address());
    command_output("xdotool key Return");
    ASSERT_TRUE(run_until([&] { return shown_and_active(login->id); }));
    window_screenshot(*login, std::string("login_after_settings_") + (remembered ? "remembered" : "blank"));

    if (!remembered) {
        command_output("xdotool type 7001");
        command_output("xdotool key Tab");
    }
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    EXPECT_EQ(next_login_account(*sim), "7001");
    EXPECT_TRUE(main_window());
}

INSTANTIATE_TEST_SUITE_P(a, focus_settings, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "kept" : "blank"; });

// The settings pressed in the tool bar are the main window's: a click on its page leaves them above it,
// the button pressed again brings them forward with the keys, and Escape closes them as their Cancel.
TEST_F(focus_by_keys, SettingsOwnedByMain)
{
    ASSERT_NO_FATAL_FAILURE(open());
    log_in_by_keys();
    const std::optional<on_screen_window> main = main_window();
    ASSERT_TRUE(main);
    const unsigned long main_id = std::stoul(main->id);
    // The button found by its picture and pressed; found again while the tool bar still settles after
    // the login (its slots move as the agent's label fills).
    std::optional<QPoint> gear;
    std::optional<on_screen_window> settings;
    for (int press = 0; press < 3 && !settings; ++press) {
        ASSERT_TRUE(run_until([&] { return (gear = picture_in(*main, PackageImage("CMainFrame", "配置1.bmp"))).has_value(); }))
            << "the settings button shows";
        main->click(gear->x(), gear->y());
        if (run_until([&] { return windows().size() > 1; }, std::chrono::seconds(5))) settings = new_window({login->id, main->id});
    }
    ASSERT_TRUE(settings) << windows_report("Tambra_Client");
    const unsigned long settings_id = std::stoul(settings->id);
    EXPECT_EQ(transient_for(settings_id), main_id);
    EXPECT_TRUE(run_until([&] { return shown_and_active(settings->id); }));
    window_screenshot(*settings, "settings_from_the_tool_bar");

    main->click(kOnThePage.x(), main->height() - kOnThePage.y());  // the business page, beside the settings
    ASSERT_TRUE(run_until([&] { return command_output("xdotool getactivewindow") == main->id; }));
    EXPECT_TRUE(stacked_above(settings_id, main_id)) << stacking();
    main->click(gear->x(), gear->y());
    EXPECT_TRUE(run_until([&] { return shown_and_active(settings->id) && stacked_above(settings_id, main_id); })) << stacking();

    // The out-dial lines opened from the settings: behind them after a click on the settings, forward
    // again at their button's second press, and closed by Escape.
    const QPoint gateways(settings->width() / 2, settings->height() - kGatewaysFromBottom);
    settings->click(gateways.x(), gateways.y());
    const std::optional<on_screen_window> lines = new_window({login->id, main->id, settings->id});
    ASSERT_TRUE(lines) << windows_report("Tambra_Client");
    const unsigned long lines_id = std::stoul(lines->id);
    ASSERT_TRUE(run_until([&] { return shown_and_active(lines->id); }));
    settings->click(kSettingsTitle.x(), kSettingsTitle.y());
    ASSERT_TRUE(run_until([&] { return shown_and_active(settings->id) && stacked_above(settings_id, lines_id); })) << stacking();
    settings->click(gateways.x(), gateways.y());
    EXPECT_TRUE(run_until([&] { return shown_and_active(lines->id) && stacked_above(lines_id, settings_id); })) << stacking();
    command_output("xdotool key Escape");
    ASSERT_TRUE(run_until([&] { return windows().size() == 2; })) << windows_report("Tambra_Client");
    settings->click(kSettingsTitle.x(), kSettingsTitle.y());
    ASSERT_TRUE(run_until([&] { return shown_and_active(settings->id); }));

    command_output("xdotool key Escape");
    EXPECT_TRUE(run_until([&] { return windows() == std::vector<std::string>{main->id}; })) << windows_report("Tambra_Client");
    EXPECT_TRUE(desktop_runs());
}

// Minimised by its own button (by keys), the login window comes back at a second start in the other
// language, with the keys in the form again.
TEST_F(focus_by_keys, SecondStartOtherLanguage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    command_output("xdotool key shift+Tab shift+Tab space");
    ASSERT_TRUE(run_until([&] { return x_state(login->id).find("Iconic") != std::string::npos; }));
    std::vector<std::string> env = user_environment(box);
    for (std::string& e : env)
        if (e.rfind("LANG=", 0) == 0) e = chinese_session() ? "LANG=en_US.UTF-8" : "LANG=zh_CN.UTF-8";
    const pid_t second = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, env);
    ASSERT_GT(second, 0);
    EXPECT_EQ(exit_status(second, e2e::kProcessWait), 0);
    ASSERT_TRUE(run_until([&] { return shown_and_active(login->id); })) << x_state(login->id);
    log_in_by_keys();
    EXPECT_EQ(next_login_account(*sim), "7001");
}

// With a tray host on the display, the main window closed to the tray (Alt+F4, the window manager's
// close) comes back at a second start as a click on the tray icon brings it. The number list open at
// the close goes with the window.
TEST_F(focus_by_keys, SecondStartFromTray)
{
    const std::string trayer = command_output("command -v trayer");
    if (trayer.empty()) GTEST_SKIP() << "needs the tray host trayer";
    tray_host = platform::spawn(trayer, {trayer}, user_environment(box));
    ASSERT_TRUE(run_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    ASSERT_NO_FATAL_FAILURE(open());
    log_in_by_keys();
    const std::optional<on_screen_window> main = main_window();
    ASSERT_TRUE(main);
    main->click(kNumberEdit.x(), kNumberEdit.y());
    ASSERT_TRUE(run_until([&] { return windows().size() == 2; })) << "the number list opens: " << windows_report("Tambra_Client");
    command_output("xdotool key alt+F4");
    ASSERT_TRUE(run_until([&] { return windows().empty(); }));
    ASSERT_EQ(x_state(main->id).find("Iconic"), std::string::npos) << "hidden to the tray, not minimised";

    const pid_t second = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, user_environment(box));
    ASSERT_GT(second, 0);
    EXPECT_EQ(exit_status(second, e2e::kProcessWait), 0);
    EXPECT_TRUE(run_until([&] { return shown_and_active(main->id); })) << x_state(main->id);
    window_screenshot(*main, "main_window_back_from_the_tray");
    EXPECT_TRUE(desktop_runs());
}
