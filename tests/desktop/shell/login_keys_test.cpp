// The Tambra_Client program's login window driven by keys, on a real display, as an agent does at a
// window just opened: what is typed lands in the account, Tab goes on to the password, and Enter is the
// login command wherever the focus is, also after a box was closed by the mouse or by a key; it never
// ends the desktop. Where the window puts the keys into an edit, its text is selected, so that what is
// typed replaces it. While a login runs no key acts on the form or the window's buttons, and only
// then the progress bar shows. A second start brings the running window to the front.

#include "display_session.h"

#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/shell/CKalvoraApp.h"
#include "desktop/shell/CLoginNameHistoryDlg.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/msg_numbers.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

using namespace program_test;

namespace {

const QPoint kHistoryButton(337, 147);    // the middle of the login window's history button
const QRect kRememberBox(358, 188, 16, 16);  // the "Remember password" box
const QRect kProgressBar(0, 247, 400, 8);    // the progress bar's left part
const QRgb kProgressGround = qRgb(244, 207, 206);

bool minimised(const std::string& id) { return command_output("xprop -id " + id + " WM_STATE").find("Iconic") != std::string::npos; }

}  // namespace

// The session's language is the program's: the ctest entries run these tests once in each. The test
// draws the boxes it expects in the same language and fonts (the fonts' choice follows the locale too).
struct login_window_by_keys : display_session {
    std::optional<on_screen_window> login;

    // The program started, with the pointer resting on its window (without a window manager the keys
    // go where it rests). Until the update check ends the login button waits.
    void open()
    {
        login = start();
        ASSERT_TRUE(login);
        ASSERT_TRUE(box.wait_for_log("获取升级信息失败！")) << "the update check ends at once without a server";
        rest_pointer_on(*login);
    }
    static void rest_pointer_on(const on_screen_window& w)
    {
        command_output("xdotool mousemove " + std::to_string(w.geometry.at("X") + w.width() / 2) + " " +
            std::to_string(w.geometry.at("Y") + 8));
    }
    // The login window has left the screen: the main window took its place.
    bool logged_in()
    {
        return eventually([&] {
            const std::vector<std::string> shown = visible_windows("Tambra_Client");
            return std::find(shown.begin(), shown.end(), login->id) == shown.end();
        });
    }
    // The box over the login window once it shows.
    std::optional<on_screen_window> message_box()
    {
        std::optional<on_screen_window> found;
        eventually([&] {
            for (const std::string& id : visible_windows("Tambra_Client"))
                if (id != login->id) found = on_screen_window::at(id);
            return found.has_value();
        });
        return found;
    }
    bool no_message_box()
    {
        return eventually([&] { return visible_windows("Tambra_Client") == std::vector<std::string>{login->id}; });
    }
    // The box's text as the display shows it is the text of that key, drawn as the box draws it.
    static bool shows_text(const on_screen_window& shown, const char* key)
    {
        CMyMsgBoxDlg expected("", GetDesktopString("CMyMsgBoxDlg", key), 0);
        const QRect area = expected.findChild<QLabel*>("528")->geometry();
        const QImage want = expected.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        return eventually([&] {
            const QImage seen = QGuiApplication::primaryScreen()
                                    ->grabWindow(std::stoul(shown.id), area.x(), area.y(), area.width(), area.height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
            return seen == want;
        });
    }
    QImage seen(const QRect& area) const
    {
        return QGuiApplication::primaryScreen()->grabWindow(std::stoul(login->id), area.x(), area.y(), area.width(), area.height()).toImage();
    }
    // The bar's ground colour over most of its strip.
    bool progress_shown() const
    {
        const QImage strip = seen(kProgressBar);
        int ground = 0;
        for (int x = 0; x < strip.width(); ++x) ground += (strip.pixel(x, strip.height() / 2) & 0xFFFFFF) == (kProgressGround & 0xFFFFFF);
        return ground > strip.width() / 2;
    }
    // The box's OK button, pressed with the pointer.
    static void click_ok(const on_screen_window& shown)
    {
        const CMyMsgBoxDlg layout("", "", 0);
        const QPoint ok = layout.OkButton()->geometry().center();
        shown.click(ok.x(), ok.y());
    }
};

TEST_F(login_window_by_keys, EnterAtTheUntouchedWindowAsksForTheAccountAndTheDesktopRunsOn)
{
    open();
    command_output("xdotool key Return");
    auto asked = message_box();
    ASSERT_TRUE(asked) << "the desktop ran on: " << desktop_runs();
    EXPECT_TRUE(shows_text(*asked, "STRING_ENTER_ACCOUNT"));
    EXPECT_TRUE(desktop_runs());
    EXPECT_TRUE(sim->get(platform_sim::roles::login).received(kUserLogin).empty());

    // Closed with the mouse, the box leaves the keys to the account again, and back from there (Tab
    // wraps round) is the close button: Enter there is the login command all the same.
    click_ok(*asked);
    ASSERT_TRUE(no_message_box());
    command_output("xdotool key shift+Tab Return");
    asked = message_box();
    ASSERT_TRUE(asked) << "the desktop ran on: " << desktop_runs();
    EXPECT_TRUE(shows_text(*asked, "STRING_ENTER_ACCOUNT"));

    // Closed with Enter, the box leaves the keys to the account too.
    rest_pointer_on(*asked);
    command_output("xdotool key Return");
    ASSERT_TRUE(no_message_box());
    command_output("xdotool type 7001");
    command_output("xdotool key Tab");
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    EXPECT_EQ(next_login_account(*sim), "7001");
    EXPECT_TRUE(desktop_runs());
}

// A failed login's box, closed with the mouse and then with Enter: each time the keys are back in
// the password, and Enter logs in again.
TEST_F(login_window_by_keys, TypedAtTheNewWindowTheLoginGoesOutAndEnterRepeatsItAfterItsFailure)
{
    open();
    command_output("xdotool type 7001");
    command_output("xdotool key Tab");
    command_output("xdotool type wrong");
    command_output("xdotool key Return");
    EXPECT_EQ(next_login_account(*sim), "7001");

    auto failed = message_box();
    ASSERT_TRUE(failed);
    click_ok(*failed);
    ASSERT_TRUE(no_message_box());
    command_output("xdotool key Return");
    EXPECT_EQ(next_login_account(*sim), "7001");

    // The wrong password is selected: what the agent types at once replaces it.
    failed = message_box();
    ASSERT_TRUE(failed);
    rest_pointer_on(*failed);
    command_output("xdotool key Return");
    ASSERT_TRUE(no_message_box());
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    const typed_login retyped = next_login(*sim);
    EXPECT_EQ(retyped.account, "7001");
    EXPECT_EQ(retyped.password, "s3cret");
    EXPECT_TRUE(logged_in()) << "the login succeeds: the main window takes the login window's place";
    EXPECT_TRUE(desktop_runs());
}

// The login under way (the platform has not answered yet): Space and Tab act on nothing, neither the
// "Remember password" box nor the window's buttons (settings, minimise); the progress bar shows only
// now.
TEST_F(login_window_by_keys, KeysDuringTheLoginDoNothing)
{
    sim->get(platform_sim::roles::login).withhold(kUserLogin);
    open();
    EXPECT_FALSE(progress_shown()) << "no progress bar at rest";
    const QImage remember = seen(kRememberBox);
    command_output("xdotool type 7001");
    command_output("xdotool key Tab");
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    ASSERT_EQ(next_login_account(*sim), "7001");
    EXPECT_TRUE(eventually([&] { return progress_shown(); }));
    command_output("xdotool key space Tab space Tab space Tab space Tab space Tab space");
    EXPECT_FALSE(eventually([&] { return seen(kRememberBox) != remember; }, 1s)) << "a key ticked the box";
    EXPECT_TRUE(no_message_box()) << windows_report("Tambra_Client");
    EXPECT_FALSE(window_manager_runs() && minimised(login->id));
    EXPECT_TRUE(desktop_runs());
}

// A name chosen from the history leaves the keys to the password.
TEST_F(login_window_by_keys, ANameFromTheHistoryLeavesTheKeysToThePassword)
{
    std::ofstream(box.root() / "documents" / "Orvantel" / "TAMBRA_Client.ini") << "[LoginNameHistory]\n1=7001\n";
    open();
    login->click(kHistoryButton.x(), kHistoryButton.y());
    const std::optional<on_screen_window> history = message_box();
    ASSERT_TRUE(history);
    history->click(CLoginNameHistoryDlg::kWidth / 2, 8);
    ASSERT_TRUE(no_message_box());
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    const typed_login chosen = next_login(*sim);
    EXPECT_EQ(chosen.account, "7001");
    EXPECT_EQ(chosen.password, "s3cret");
    EXPECT_TRUE(logged_in());
}

// A second start brings the running desktop's window back from the task bar to the front and ends
// well: the login window, and after the login the main window. Minimising needs a window manager.
// (The name is short: the sandbox's runtime folder, which holds the window's socket, is named after it.)
TEST_F(login_window_by_keys, SecondStartShowsTheWindow)
{
    if (!window_manager_runs()) GTEST_SKIP() << "minimising is the window manager's";
    open();
    const auto start_again_with_minimised = [&](const std::string& id) {
        command_output("xdotool windowminimize --sync " + id);
        ASSERT_TRUE(eventually([&] { return minimised(id); }));
        const pid_t second = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, user_environment(box));
        ASSERT_GT(second, 0);
        EXPECT_EQ(exit_status(second, e2e::kProcessWait), 0);
        EXPECT_TRUE(eventually([&] { return shown_and_active(id); }))
            << "window " << id << " " << command_output("xprop -id " + id + " WM_STATE") << "; " << windows_report("Tambra_Client");
        EXPECT_TRUE(desktop_runs());
    };
    start_again_with_minimised(login->id);

    command_output("xdotool type 7001");
    command_output("xdotool key Tab");
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    ASSERT_TRUE(logged_in());
    // The main window, once it has the keys: the program's largest window but the login window, which
    // may still show for a moment, and a pop-up of its own beside it.
    std::string main;
    ASSERT_TRUE(eventually([&] {
        int largest = 0;
        main.clear();
        for (const std::string& id : visible_windows("Tambra_Client")) {
            const on_screen_window w = on_screen_window::at(id);
            if (id != login->id && w.width() * w.height() > largest) {
                largest = w.width() * w.height();
                main = id;
            }
        }
        return !main.empty() && shown_and_active(main);
    })) << windows_report("Tambra_Client");
    start_again_with_minimised(main);
}
