// The Installer program as a person starts it, on a real display with a window manager (its ctest entry
// runs it under Xvfb with openbox): its language chosen as the desktop chooses it, one setup program at
// a time, a second Installer or an uninst saying so and ending while the first runs on, what a dead
// setup left finished before the wizard, and uninst asking in a box and saying what it did.

#include "installer/model/process_fixture.h"
#include "ui_support.h"

#include "desktop/foundation/UserLanguage.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/SetupLock.h"
#include "platform/process.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace installer_test;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 30s;  // long enough for a loaded machine; a passing test never waits it out
const std::string kInstaller = std::string(ORVANTEL_INSTALLER_SETUP_DIR) + "/Installer";

// A program the test started; ended when the test is done with it, whatever the test found.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool Running()
    {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }
    // The exit status once it ended within the limit; -1 otherwise.
    int ExitStatus(std::chrono::milliseconds limit = kWait)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    void Kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

// The visible window of the process with exactly that title (but not the window other); empty when none
// shows within the limit.
std::string WindowOf(pid_t pid, const QString& title, const std::string& other = "",
                     std::chrono::milliseconds limit = kWait)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::istringstream windows(command_output("xdotool search --onlyvisible --pid " + std::to_string(pid)));
        for (std::string window; std::getline(windows, window);)
            if (window != other && command_output("xdotool getwindowname " + window) == title.toStdString()) return window;
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// The process whose window has the focus.
pid_t ActivePid() { return std::atoi(command_output("xdotool getactivewindow getwindowpid 2>/dev/null").c_str()); }

// A person's session on this display, with a home and runtime folder of the test's own, as the test's
// own user (StandInUser).
class Session {
public:
    Session()
    {
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
    }

    // With atChanges the programs stop after each change (change_stops).
    std::vector<std::string> Env(const std::vector<std::string>& locale = {"LANG=en_US.UTF-8"}, bool atChanges = false) const
    {
        std::vector<std::string> env = {"HOME=" + dir / "home", "XDG_RUNTIME_DIR=" + dir / "run", "PATH=/usr/bin:/bin"};
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
        env.insert(env.end(), locale.begin(), locale.end());
        const std::vector<std::string> user = StandInUser::OfThisProcess().Environment(atChanges);
        env.insert(env.end(), user.begin(), user.end());
        return env;
    }
    // The same user's session from su -, ssh or cron: another home variable and temporary folder, no
    // runtime folder, no display.
    std::vector<std::string> OtherSessionEnv() const
    {
        fs::create_directories(dir / "elsewhere/tmp");
        std::vector<std::string> env = {"HOME=" + dir / "elsewhere", "TMPDIR=" + dir / "elsewhere/tmp", "PATH=/usr/bin:/bin",
                                        "LANG=en_US.UTF-8"};
        const std::vector<std::string> user = StandInUser::OfThisProcess().Environment();
        env.insert(env.end(), user.begin(), user.end());
        return env;
    }

    std::unique_ptr<Child> Installer(const std::vector<std::string>& locale = {"LANG=en_US.UTF-8"}) const
    {
        return std::make_unique<Child>(platform::spawn(kInstaller, {kInstaller}, Env(locale)));
    }
    // uninst with the arguments, in the environment env (else the session's), its errors to a file.
    std::unique_ptr<Child> Uninst(const std::vector<std::string>& args, const std::string& errors,
                                  std::vector<std::string> env = {}) const
    {
        if (env.empty()) env = Env();
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv = {const_cast<char*>(UNINST_PROGRAM)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(fd, 2);
            ::execve(UNINST_PROGRAM, argv.data(), envp.data());
            ::_exit(127);
        }
        return std::make_unique<Child>(pid);
    }
    std::string LockFile() const { return SetupLock::PathFor(dir / "home/.local/share/Orvantel"); }
    std::string Journal() const { return dir / "home/.local/share/Orvantel/Orvantel/uninst.al"; }

    TempDir dir;
};

// The texts of a language package, read by the test as the program reads them.
QString Text(const char* package, const char* key)
{
    LoadTexts(package);
    return QString::fromStdString(InstallerText(key));
}

bool HasDisplay() { return std::getenv("DISPLAY") != nullptr; }

// Whether the process holds a lock on the file (/proc/locks names the holder and the file's inode).
bool HoldsLock(pid_t pid, const std::string& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, holder, device;
        fields >> number >> kind >> mode >> access >> holder >> device;
        const std::string inode = device.substr(device.rfind(':') + 1);
        if (kind == "FLOCK" && holder == std::to_string(pid) && inode == std::to_string(st.st_ino)) return true;
    }
    return false;
}

TEST(InstallerProgram, SpeaksTheLanguageTheDesktopChooses)
{
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    // en_US.UTF-8 need not be a locale this machine has (Debian generates none by default): the name
    // chooses, not whether the C library can set it.
    const struct {
        std::vector<std::string> locale;
        bool chinese;
    } rows[] = {
        {{"LANG=en_US.UTF-8"}, false}, {{"LANG=C.UTF-8"}, false}, {{"LC_ALL=C.UTF-8", "LANG=zh_CN.UTF-8"}, false},
        {{}, false},                   {{"LANG=zh_CN.UTF-8"}, true}, {{"LANGUAGE=zh_CN:en", "LANG=en_US.UTF-8"}, true},
    };
    App();
    const QString english = Text("installer_en.zip", "WizardCaption");
    const QString chinese = Text("installer_cn.zip", "WizardCaption");
    for (const auto& row : rows) {
        const std::string shown = row.locale.empty() ? "none" : row.locale[0];
        SCOPED_TRACE(shown);
        // The desktop's rule, which its start-up applies to the same variables.
        const bool desktopChinese = IsChineseLocale(UserLocaleName([&](const char* name) -> const char* {
            for (const std::string& entry : row.locale)
                if (entry.rfind(std::string(name) + "=", 0) == 0) return entry.c_str() + std::strlen(name) + 1;
            return nullptr;
        }));
        EXPECT_EQ(desktopChinese, row.chinese);

        Session session;
        const auto installer = session.Installer(row.locale);
        const std::string wizard = WindowOf(installer->pid(), row.chinese ? chinese : english);
        ASSERT_NE(wizard, "");
        // What the person sees, for people to look at.
        WaitFor([] { return false; }, 500);  // the wizard paints its first frame
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(std::stoul(wizard));
        const std::string value = shown.substr(shown.find('=') + 1);
        SaveShot(shot.toImage(), "program_" + std::to_string(&row - rows) + "_" + value.substr(0, value.find_first_of(".:")));
    }
}

// A second Installer says that one runs and ends; the first one, behind another program's window by
// then, comes to the front. A killed one holds nothing back.
TEST(InstallerProgram, ASecondInstallerSaysSoAndBringsTheFirstForward)
{
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    const QString wizard = Text("installer_en.zip", "WizardCaption");
    const QString boxTitle = Text("installer_en.zip", "AppTitle");
    Session session;
    const auto first = session.Installer();
    ASSERT_NE(WindowOf(first->pid(), wizard), "");

    QWidget cover;  // another program's window, over the wizard
    cover.setWindowTitle("cover");
    cover.resize(600, 400);
    cover.show();
    cover.activateWindow();
    // Once this process knows the cover is active, its own activation request is behind it.
    ASSERT_TRUE(WaitFor([&] { return cover.isActiveWindow() && ActivePid() == ::getpid(); }));

    const auto second = session.Installer();
    const std::string box = WindowOf(second->pid(), boxTitle);
    ASSERT_NE(box, "");
    EXPECT_TRUE(first->Running());
    command_output("xdotool windowactivate --sync " + box + " key Return");
    EXPECT_EQ(second->ExitStatus(), 0);
    EXPECT_TRUE(WaitFor([&] { return ActivePid() == first->pid(); })) << "the first setup comes to the front";
    EXPECT_TRUE(first->Running());

    first->Kill();
    const auto third = session.Installer();
    EXPECT_NE(WindowOf(third->pid(), wizard), "") << "a killed setup holds nothing back";
}

// uninst writes what the Installer writes: while one runs the other says so and ends, leaving the
// journal as it was; once it has ended the other runs. So it goes also when they run in different
// sessions of the user: the desktop's, and one from su -, ssh or cron.
TEST(InstallerProgram, InstallerAndUninstRunOneAtATime)
{
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    const QString wizard = Text("installer_en.zip", "WizardCaption");
    const QString boxTitle = Text("installer_en.zip", "AppTitle");
    Session session;
    const std::string errors = session.dir / "uninst.err";
    WriteAll(session.Journal(), "the journal of an installed product");

    auto installer = session.Installer();
    ASSERT_NE(WindowOf(installer->pid(), wizard), "");
    for (const auto& [where, env] : {std::pair{"the same session", session.Env()},
                                     std::pair{"another session", session.OtherSessionEnv()}}) {
        SCOPED_TRACE(where);
        EXPECT_EQ(session.Uninst({"--yes", session.Journal()}, errors, env)->ExitStatus(), 1);
        EXPECT_NE(ReadAll(errors).find("already running"), std::string::npos) << ReadAll(errors);
        EXPECT_EQ(ReadAll(session.Journal()), "the journal of an installed product");
    }
    EXPECT_TRUE(installer->Running());
    installer->Kill();

    // An uninst from another session that waits on its journal (a pipe here) while an Installer starts
    // in the desktop's.
    fs::remove(session.Journal());
    ASSERT_EQ(::mkfifo(session.Journal().c_str(), 0600), 0);
    const auto uninst = session.Uninst({"--yes", session.Journal()}, errors, session.OtherSessionEnv());
    ASSERT_TRUE(WaitFor([&] { return HoldsLock(uninst->pid(), session.LockFile()); }));
    const auto second = session.Installer();
    const std::string box = WindowOf(second->pid(), boxTitle);
    ASSERT_NE(box, "");
    command_output("xdotool windowactivate --sync " + box + " key Return");
    EXPECT_EQ(second->ExitStatus(), 0);

    ::close(::open(session.Journal().c_str(), O_WRONLY | O_NONBLOCK));  // the journal ends, and so does uninst
    EXPECT_NE(uninst->ExitStatus(), -1);
    const auto third = session.Installer();
    EXPECT_NE(WindowOf(third->pid(), wizard), "");
}

// A session with $XDG_DATA_HOME set keeps its journals apart from the desktop's, but both write one
// registry file and one list of default handlers: while the Installer of one runs, an uninst of the
// other says that a setup runs and changes nothing.
TEST(InstallerProgram, SessionsWithTheirStateFoldersApartRunOneAtATime)
{
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    const QString wizard = Text("installer_en.zip", "WizardCaption");
    Session session;
    const std::string errors = session.dir / "uninst.err";
    WriteAll(session.Journal(), "the journal of an installed product");
    std::vector<std::string> apart = session.Env();
    apart.push_back("XDG_DATA_HOME=" + (session.dir / "data"));
    const auto installer = std::make_unique<Child>(platform::spawn(kInstaller, {kInstaller}, apart));
    ASSERT_NE(WindowOf(installer->pid(), wizard), "");
    EXPECT_EQ(session.Uninst({"--yes", session.Journal()}, errors)->ExitStatus(), 1);
    EXPECT_NE(ReadAll(errors).find("already running"), std::string::npos) << ReadAll(errors);
    EXPECT_EQ(ReadAll(session.Journal()), "the journal of an installed product");
    EXPECT_TRUE(installer->Running());
}

// The setup programs' folders for the root the kill tests install into: the state folder and registry
// are the root's.
std::vector<std::string> InTheRoot(std::vector<std::string> env, const TempDir& dir)
{
    env.push_back("XDG_DATA_HOME=" + (dir / "root/state"));
    env.push_back("ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"));
    return env;
}

// Lets a run stopped after each change go on until its change names the path, and kills it there.
void KillAtChangeOf(Runner& run, const std::string& path)
{
    for (std::string change; (change = run.Next()).find(path) == std::string::npos; run.Go())
        ASSERT_FALSE(change.empty()) << "it ended before it changed " << path;
    run.Kill();
}

// The Installer in env stopped after each change it makes (change_stops): a second thread lets each go on
// except the first change in the root past its setup lock, where it holds it until the test has looked.
class HeldInstaller {
public:
    HeldInstaller(const std::vector<std::string>& env, const std::string& root)
        : run_(std::vector<std::string>{kInstaller}, env),
          feeder_([this, root] {
              for (std::string change; !(change = run_.Next()).empty(); run_.Go()) {
                  if (seen_ || change.find(root) == std::string::npos || change.find("/.orvantel-setup") != std::string::npos)
                      continue;
                  std::unique_lock<std::mutex> lock(mutex_);
                  seen_ = true;
                  changed_.notify_all();
                  changed_.wait(lock, [this] { return released_; });
              }
          })
    {
    }
    ~HeldInstaller()
    {
        Release();
        if (run_.Pid() > 0) run_.Kill();
        if (feeder_.joinable()) feeder_.join();
    }
    pid_t Pid() const { return run_.Pid(); }
    // True once it is held at its first change in the root.
    bool Held()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [this] { return seen_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Its exit status once it ended by itself within the limit; -1 (and killed) otherwise.
    int ExitStatus()
    {
        const auto end = std::chrono::steady_clock::now() + kWait;
        siginfo_t info{};
        while (std::chrono::steady_clock::now() < end && info.si_pid == 0 &&
               ::waitid(P_PID, static_cast<id_t>(run_.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            std::this_thread::sleep_for(20ms);
        if (info.si_pid == 0) return -1;  // the destructor kills it
        feeder_.join();
        return run_.Finish();
    }

private:
    Runner run_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool seen_ = false;
    bool released_ = false;
    std::thread feeder_;
};

// The wizard's welcome page as it first shows, in a fresh session.
QImage WelcomePage(const std::string& locale, const QString& wizard)
{
    Session session;
    const auto installer = session.Installer({locale});
    const std::string window = WindowOf(installer->pid(), wizard);
    if (window.empty()) return {};
    WaitFor([] { return false; }, 300);  // the page paints
    return QGuiApplication::primaryScreen()->grabWindow(std::stoul(window)).toImage();
}

// After an install or an uninstall killed midway, the Installer first finishes what the dead run left
// (the install rolled back, the uninstall taken to its end) under a waiting box in its language, then
// offers the wizard, whose welcome page says so (the box may flash by). Cancelled by keys, it leaves the
// machine as it was before the dead install, or without the product after a dead uninstall: as it was
// before the product came.
TEST(InstallerProgram, FinishesWhatADeadRunLeftBeforeTheWizard)
{
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    const struct {
        const char* locale;
        const char* package;
        const char* tag;
        bool install;  // the dead run: an install, else an uninstall
    } rows[] = {{"LANG=en_US.UTF-8", "installer_en.zip", "en", true}, {"LANG=zh_CN.UTF-8", "installer_cn.zip", "cn", false},
                {"LANG=en_US.UTF-8", "installer_en.zip", "en", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.tag) + (row.install ? ", a dead install" : ", a dead uninstall"));
        const QString wizard = Text(row.package, "WizardCaption");
        const QImage welcome = WelcomePage(row.locale, wizard);
        ASSERT_FALSE(welcome.isNull());
        const QString leave = Text(row.package, "ExitMsgBoxTitle");
        Session session;
        const TempDir& dir = session.dir;
        TestKey key;
        const auto before = Tree(dir / "root");
        if (row.install) {
            const auto run = StartInstaller(MakeSetup(dir, key, Payload("1.V1.0.0"), "setup"), dir, key, true);
            KillAtChangeOf(*run, dir / "root/opt/Orvantel/bin");
            ASSERT_TRUE(fs::exists(dir / (kJournal + ".pending")));
        } else {
            InstallRun install(dir, key, Payload("1.V1.0.0"), "setup");
            ASSERT_TRUE(install.Install());
            const auto run = StartUninstaller(dir, true);
            KillAtChangeOf(*run, dir / "root/opt/Orvantel/a.txt");
            ASSERT_TRUE(fs::exists(dir / (kJournal + ".removing")));
        }

        HeldInstaller installer(InTheRoot(session.Env({row.locale}, true), dir), dir / "root");
        EXPECT_TRUE(installer.Held()) << "it changes nothing of the dead run";
        // Held in the middle of it: a waiting box shows, and no wizard yet.
        std::string box;
        for (int tries = 0; tries < 100 && box.empty(); ++tries, std::this_thread::sleep_for(100ms))
            box = command_output("xdotool search --onlyvisible --pid " + std::to_string(installer.Pid()) + " | head -1");
        ASSERT_NE(box, "") << "no waiting box";
        EXPECT_EQ(WindowOf(installer.Pid(), wizard, "", 100ms), "") << "the wizard before the end of the recovery";
        WaitFor([] { return false; }, 300);  // the box paints
        SaveShot(QGuiApplication::primaryScreen()->grabWindow(std::stoul(box)).toImage(),
                 std::string("program_unfinished_") + (row.install ? "install_" : "uninstall_") + row.tag);
        installer.Release();

        const std::string window = WindowOf(installer.Pid(), wizard);
        ASSERT_NE(window, "");
        WaitFor([] { return false; }, 300);  // the page paints
        const QImage told = QGuiApplication::primaryScreen()->grabWindow(std::stoul(window)).toImage();
        SaveShot(told, std::string("program_unfinished_") + (row.install ? "install_" : "uninstall_") + row.tag + "_welcome");
        EXPECT_NE(told, welcome) << "the welcome page says what the start-up finished";
        command_output("xdotool windowactivate --sync " + window + " key Escape");
        const std::string question = WindowOf(installer.Pid(), leave);
        ASSERT_NE(question, "");
        command_output("xdotool windowactivate --sync " + question + " key y");  // Yes, by its key
        EXPECT_EQ(installer.ExitStatus(), 0);
        EXPECT_EQ(Tree(dir / "root"), before);
    }
}

// uninst as the menu starts it, on a display: it asks in a box in the installer's language (Enter is
// Yes, Escape No), removes the product only on a yes, and then says so in a box.
TEST(InstallerProgram, UninstAsksInABoxAndSaysWhatItDid)
{
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    const struct {
        const char* locale;
        const char* package;
        const char* tag;
        const char* answer;
        bool removed;
    } rows[] = {{"LANG=en_US.UTF-8", "installer_en.zip", "en", "Return", true},
                {"LANG=zh_CN.UTF-8", "installer_cn.zip", "cn", "Return", true},
                {"LANG=en_US.UTF-8", "installer_en.zip", "en", "Escape", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.tag) + " answering " + row.answer);
        const QString title = Text(row.package, "Uninstall") + "Orvantel";
        Session session;
        const TempDir& dir = session.dir;
        TestKey key;
        InstallRun install(dir, key, Payload("1.V1.0.0"), "setup");
        ASSERT_TRUE(install.Install());
        const auto installed = Tree(dir / "root");

        const auto uninst = session.Uninst({dir / kJournal}, dir / "uninst.err",
                                           InTheRoot(session.Env({row.locale}), dir));
        const std::string question = WindowOf(uninst->pid(), title);
        ASSERT_NE(question, "");
        WaitFor([] { return false; }, 300);  // the box paints
        const std::string name = std::string("uninst_") + row.tag + (row.removed ? "" : "_no");
        SaveShot(QGuiApplication::primaryScreen()->grabWindow(std::stoul(question)).toImage(), name + "_question");
        command_output("xdotool windowactivate --sync " + question + " key " + row.answer);
        if (row.removed) {
            const std::string said = WindowOf(uninst->pid(), title, question);
            ASSERT_NE(said, "");
            WaitFor([] { return false; }, 300);
            SaveShot(QGuiApplication::primaryScreen()->grabWindow(std::stoul(said)).toImage(), name + "_removed");
            command_output("xdotool windowactivate --sync " + said + " key Return");
        }
        EXPECT_EQ(uninst->ExitStatus(), row.removed ? 0 : 1) << ReadAll(dir / "uninst.err");
        if (row.removed) {
            EXPECT_FALSE(fs::exists(dir / kJournal));
            EXPECT_FALSE(fs::exists(dir / "root/opt/Orvantel"));
        } else {
            EXPECT_EQ(Tree(dir / "root"), installed);
        }
    }
}

}  // namespace
