// The Tambra_Client program started as people start it, on a real display under a window manager: one
// desktop per data folder whatever the session, a start right after the exit, and a start that cannot
// begin says why, in a box in the session's language and in a line on stderr, with a failing status.
// As root the programs run as ordinary users of the machine (setpriv), two of them where a second user
// matters; otherwise as the test's own user. Screenshots of the boxes under the build folder.

#include "display_session.h"

#include "desktop/browsers_dialogs/dialogs/AdminPrivilege.h"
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

namespace fs = std::filesystem;

bool window_manager_runs() { return command_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos; }

bool chinese() { return ChooseLanguage(UserLocaleName(std::getenv).c_str()) == ResourceLoader::kChinesePackage; }

// A person of this machine: as root an ordinary user id of the test's own, else the test's own user.
// Their home, data and runtime folders lie in a folder of theirs under the sandbox.
struct person {
    uid_t uid;
    fs::path folder;

    fs::path documents() const { return folder / "documents"; }
    fs::path data() const { return documents() / "Orvantel"; }
    fs::path runtime() const { return folder / "run"; }

    // The folder made, with everything in it, and given to the person.
    void make() const
    {
        for (const fs::path& f : {folder / "home", runtime(), data()}) fs::create_directories(f);
        fs::permissions(runtime(), fs::perms::owner_all);
        give(folder);
    }
    void give(const fs::path& path) const
    {
        if (::geteuid() != 0) return;
        command_output("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + path.string() + "'");
    }
    // A session of theirs: the test's display and language, their folders (the data folder may be another).
    std::vector<std::string> session(const e2e::sandbox& box, const fs::path& documents, const fs::path& runtime) const
    {
        std::vector<std::string> env;
        for (const std::string& e : user_environment(box)) {
            const std::string name = e.substr(0, e.find('='));
            if (name != "HOME" && name != "XAUTHORITY" && name != "ORVANTEL_COMMON_DOCUMENTS" && name != "XDG_RUNTIME_DIR")
                env.push_back(e);
        }
        env.push_back("HOME=" + (folder / "home").string());
        env.push_back("ORVANTEL_COMMON_DOCUMENTS=" + documents.string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        // The display's key, in a copy of their own.
        if (const char* key = std::getenv("XAUTHORITY")) {
            const fs::path copy = folder / "home" / ".Xauthority";
            fs::copy_file(key, copy, fs::copy_options::overwrite_existing);
            give(copy);
            env.push_back("XAUTHORITY=" + copy.string());
        }
        return env;
    }
    std::vector<std::string> session(const e2e::sandbox& box) const { return session(box, documents(), runtime()); }
    // What their desktop and service have logged so far.
    std::string log() const
    {
        std::string all;
        if (fs::exists(data() / "log"))
            for (const auto& entry : fs::recursive_directory_iterator(data() / "log"))
                if (entry.is_regular_file()) all += test_support::read_file(entry.path());
        return all;
    }
};

// A start of the program by a person, its stderr kept in a file.
struct start_run {
    pid_t pid = -1;
    fs::path stderr_file;

    std::string stderr_text() const { return test_support::read_file(stderr_file); }
};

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
    // The first or second person of the machine, with folders of their own under the sandbox.
    person someone(int which) const
    {
        const uid_t uid = ::geteuid() == 0 ? 61234 + which : ::geteuid();
        // Others pass through the sandbox to their folders, whatever the umask made it.
        fs::permissions(box.root(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
        person p{uid, box.root() / ("person" + std::to_string(which))};
        p.make();
        // An administrator chosen at an earlier start: an ordinary user is not asked for one again.
        const std::vector<std::string> admins = admin_privilege::ListAdminAccounts();
        std::ofstream(p.data() / "Config.ini") << "[LoginSettings]\nUseUserDefinedServer=1\nUserDefinedLoginServerIP="
                                               << sim->get(platform_sim::roles::redirect).address() << "\n[LocalAdmin]\nUser="
                                               << (admins.empty() ? "" : admins[0]) << "\n";
        p.give(p.data());
        return p;
    }
    // The program started as that person (through setpriv as root), its stderr in a file of the test.
    start_run start_as(const person& who, const std::vector<std::string>& env)
    {
        static int count = 0;
        start_run run;
        run.stderr_file = box.root() / ("stderr_" + std::to_string(++count));
        std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", run.stderr_file.string()};
        if (::geteuid() == 0) {
            const std::string id = std::to_string(who.uid);
            command.insert(command.end(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
        }
        command.push_back(TAMBRA_PROGRAM);
        run.pid = platform::spawn("/bin/sh", command, env);
        if (run.pid > 0) started.push_back(run.pid);
        return run;
    }
    // The program may run as the person: as root the program and their folder must be theirs to reach
    // (a checkout or temporary folder private to root is not).
    static bool reachable_by(const person& who)
    {
        if (::geteuid() != 0) return true;
        const std::string id = std::to_string(who.uid);
        return command_output("setpriv --reuid=" + id + " --regid=" + id + " --clear-groups sh -c 'test -x \"$0\" && test -w \"$1\"' '" +
                              std::string(TAMBRA_PROGRAM) + "' '" + who.folder.string() + "' && echo yes") == "yes";
    }
    // A window of that process once it shows.
    static std::optional<on_screen_window> window_of(pid_t pid)
    {
        std::optional<on_screen_window> found;
        run_until([&] {
            const std::string id = command_output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " | head -1");
            if (!id.empty()) found = on_screen_window::at(id);
            return found.has_value();
        }, e2e::kProcessWait);
        return found;
    }
    // The box on the screen is the start's error box in the session's language (its title); its picture
    // is kept for people to read its text.
    static bool box_shows(const on_screen_window& shown, const std::string& name)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        QDir().mkpath(ORVANTEL_SCREENSHOTS_DIR);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // drawn by its program
        screen->grabWindow(std::stoul(shown.id)).save(QString("%1/%2_%3_%4x%5.png").arg(ORVANTEL_SCREENSHOTS_DIR,
            QString::fromStdString(name), chinese() ? "zh" : "en").arg(screen->size().width()).arg(screen->size().height()));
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
    if (!reachable_by(agent)) GTEST_SKIP() << "the build folder is private to the test's user";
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
    if (!reachable_by(first)) GTEST_SKIP() << "the build folder is private to the test's user";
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
    if (!reachable_by(agent)) GTEST_SKIP() << "the build folder is private to the test's user";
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
    if (!reachable_by(agent)) GTEST_SKIP() << "the build folder is private to the test's user";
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
