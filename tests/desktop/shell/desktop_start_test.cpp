// The Tambra_Client program started as people start it, on a real display under a window manager: one
// desktop per data folder whatever the session, a start right after the exit, and a start that cannot
// begin says why, in a box in the session's language and in a line on stderr, with a failing status.
// As root the programs run as ordinary users of the machine (setpriv), two of them where a second user
// matters; otherwise as the test's own user. Screenshots of the boxes under the build folder.

#include "display_session.h"
#include "people.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/shell/CKalvoraApp.h"
#include "platform/test_support.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using namespace program_test;
using shell_test::run_until;

namespace {

}  // namespace

struct desktop_start : display_session {
    std::vector<pid_t> started;

    void SetUp() override
    {
        display_session::SetUp();
        if (IsSkipped()) return;
        if (!window_manager_runs()) GTEST_SKIP() << "the boxes and windows are the window manager's to place";
    }
    void TearDown() override
    {
        for (pid_t pid : started) {
            const pid_t service = service_of(pid);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            if (service > 0 && !ended(service)) ::kill(service, SIGKILL);
        }
        display_session::TearDown();
    }
    person someone(int which) const { return person::make(box, *sim, which); }
    start_run start_as(const person& who, const std::vector<std::string>& env)
    {
        start_run run = who.start(box, env);
        if (run.pid > 0) started.push_back(run.pid);
        return run;
    }
    // The box on the screen is the start's error box in the session's language (its title); its picture
    // is kept for people to read its text.
    static bool box_shows(const on_screen_window& shown, const std::string& name)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QDir().mkpath(ORVANTEL_SCREENSHOTS_DIR);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // drawn by its program
        screen->grabWindow(std::stoul(shown.id)).save(QString("%1/%2_%3_%4x%5.png").arg(ORVANTEL_SCREENSHOTS_DIR,
            QString::fromStdString(name), chinese_session() ? "zh" : "en").arg(screen->size().width()).arg(screen->size().height()));
        return command_output("xdotool getwindowname " + shown.id) == GetDesktopString("CMyMsgBoxDlg", "STRING_ERROR");
    }
    // The box, which has the keys, answered by Enter; the status the start ends with.
    static int close_box_and_status(const on_screen_window& shown, pid_t pid)
    {
        EXPECT_TRUE(run_until([&] { return command_output("xdotool getactivewindow") == shown.id; })) << windows_report("Tambra_Client");
        command_output("xdotool key Return");
        return exit_status(pid, e2e::kProcessWait);
    }
};

// A start from another session of the same person (another runtime folder, as ssh or the README's
// by-hand start has) on the same data folder finds the desktop there: it cannot bring it forward from
// that session, so it says so and ends with its own status; the first desktop runs on.
TEST_F(desktop_start, OtherSession)
{
    const person agent = someone(1);
    if (!agent.can_run_the_program()) GTEST_SKIP() << "the build folder is private to the test's user";
    const start_run first = start_as(agent, agent.session(box));
    ASSERT_TRUE(window_of(first.pid)) << first.stderr_text();

    const fs::path ssh_session = agent.folder / "ssh-run";
    fs::create_directories(ssh_session);
    fs::permissions(ssh_session, fs::perms::owner_all);
    agent.give(ssh_session);
    const start_run second = start_as(agent, agent.session(box, agent.documents(), ssh_session));
    const std::optional<on_screen_window> said = window_of(second.pid);
    ASSERT_TRUE(said) << second.stderr_text();
    EXPECT_TRUE(box_shows(*said, "start_box_desktop_runs"));
    EXPECT_EQ(close_box_and_status(*said, second.pid), CKalvoraApp::kAnotherDesktopRuns);
    EXPECT_NE(second.stderr_text().find("a desktop runs already"), std::string::npos) << second.stderr_text();
    EXPECT_NE(second.stderr_text().find(agent.data().string()), std::string::npos) << second.stderr_text();
    EXPECT_EQ(::waitpid(first.pid, nullptr, WNOHANG), 0) << "the first desktop runs on";
}

// A second person of the machine who follows the old by-hand steps meets the first person's data folder:
// the start names that folder and the reason, and fails. With folders of their own (the README's steps
// now) their desktop starts beside the first person's.
TEST_F(desktop_start, SecondUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a second user of the machine needs the test to run as root";
    const person first = someone(1);
    const person second = someone(2);
    if (!first.can_run_the_program()) GTEST_SKIP() << "the build folder is private to the test's user";
    const start_run running = start_as(first, first.session(box));
    ASSERT_TRUE(window_of(running.pid)) << running.stderr_text();

    const start_run shared = start_as(second, second.session(box, first.documents(), second.runtime()));
    const std::optional<on_screen_window> said = window_of(shared.pid);
    ASSERT_TRUE(said) << shared.stderr_text();
    EXPECT_TRUE(box_shows(*said, "start_box_data_folder_of_another_user"));
    EXPECT_EQ(close_box_and_status(*said, shared.pid), CKalvoraApp::kStartFailed);
    EXPECT_NE(shared.stderr_text().find(first.data().string() + ": " + std::strerror(EACCES)), std::string::npos) << shared.stderr_text();

    const start_run own = start_as(second, second.session(box));
    EXPECT_TRUE(window_of(own.pid)) << own.stderr_text();
    EXPECT_EQ(::waitpid(own.pid, nullptr, WNOHANG), 0) << own.stderr_text();
    EXPECT_EQ(::waitpid(running.pid, nullptr, WNOHANG), 0) << "the first person's desktop runs on";
}

// A data folder the person cannot write is said at the start, before any login, with its name.
TEST_F(desktop_start, ReadOnlyData)
{
    const person agent = someone(1);
    if (!agent.can_run_the_program()) GTEST_SKIP() << "the build folder is private to the test's user";
    fs::permissions(agent.data(), fs::perms::owner_read | fs::perms::owner_exec);
    const start_run start = start_as(agent, agent.session(box));
    const std::optional<on_screen_window> said = window_of(start.pid);
    ASSERT_TRUE(said) << start.stderr_text();
    EXPECT_TRUE(box_shows(*said, "start_box_data_folder_read_only"));
    EXPECT_EQ(close_box_and_status(*said, start.pid), CKalvoraApp::kStartFailed);
    EXPECT_NE(start.stderr_text().find(agent.data().string() + ": " + std::strerror(EACCES)), std::string::npos)
        << start.stderr_text();
    EXPECT_TRUE(sim->get(platform_sim::roles::login).received(kUserLogin).empty());
}

// Alt+Q and Enter in the main window, and at once a new start: it waits for the ending desktop and then
// shows its login window, where the agent logs in again.
TEST_F(desktop_start, AfterExit)
{
    const person agent = someone(1);
    if (!agent.can_run_the_program()) GTEST_SKIP() << "the build folder is private to the test's user";
    const start_run first = start_as(agent, agent.session(box));
    const std::optional<on_screen_window> login = window_of(first.pid);
    ASSERT_TRUE(login) << first.stderr_text();
    ASSERT_TRUE(run_until([&] { return agent.log().find("获取升级信息失败！") != std::string::npos; }, e2e::kProcessWait))
        << agent.log() << first.stderr_text();
    command_output("xdotool windowactivate --sync " + login->id);
    command_output("xdotool type 7001");
    command_output("xdotool key Tab");
    command_output("xdotool type s3cret");
    command_output("xdotool key Return");
    ASSERT_EQ(next_login_account(*sim), "7001");
    std::string main;
    ASSERT_TRUE(run_until([&] {
        main = command_output("xdotool getactivewindow");
        return main != login->id && command_output("xdotool getwindowpid " + main) == std::to_string(first.pid) &&
               on_screen_window::at(main).width() > login->width();
    }, e2e::kProcessWait)) << windows_report("Tambra_Client");

    command_output("xdotool key alt+q");
    std::string exit_box;
    ASSERT_TRUE(run_until([&] {
        exit_box = command_output("xdotool getactivewindow");
        return exit_box != main && command_output("xdotool getwindowpid " + exit_box) == std::to_string(first.pid);
    }, e2e::kProcessWait)) << windows_report("Tambra_Client");
    command_output("xdotool key Return");
    const start_run again = start_as(agent, agent.session(box));

    EXPECT_EQ(exit_status(first.pid, e2e::kProcessWait), 0) << first.stderr_text();
    const std::optional<on_screen_window> new_login = window_of(again.pid);
    ASSERT_TRUE(new_login) << again.stderr_text() << "; status " << exit_status(again.pid, std::chrono::milliseconds(0));
    EXPECT_EQ(::waitpid(again.pid, nullptr, WNOHANG), 0) << again.stderr_text();
    EXPECT_EQ(new_login->width(), login->width()) << "the login window";
}
