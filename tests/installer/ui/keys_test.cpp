// The installer's windows driven by keys alone on a real display, as a person without a mouse drives
// them (its ctest entry runs it under Xvfb with openbox): Enter does each page's default button,
// Escape closes the read-me window and every box, each box's buttons answer to their letters with and
// without Alt, and the wizard's title says what it is for in both languages.

#include "installer/model/process_fixture.h"
#include "ui_support.h"

#include "installer/model/InstallTexts.h"
#include "installer/ui/SmallDialogs.h"
#include "platform/process.h"

#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace installer_test;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 30s;  // long enough for a loaded machine; a passing test never waits it out
constexpr auto kKeyWait = 5s;  // a window of this process that has not answered a key by then never will
const std::string kInstaller = std::string(ORVANTEL_INSTALLER_SETUP_DIR) + "/Installer";

struct Language {
    const char* package;
    const char* locale;
    const char* tag;
};
constexpr Language kEnglish{"installer_en.zip", "LANG=en_US.UTF-8", "en"};
constexpr Language kChinese{"installer_cn.zip", "LANG=zh_CN.UTF-8", "cn"};

QString Text(const Language& language, const char* key)
{
    LoadTexts(language.package);
    return QString::fromStdString(InstallerText(key));
}

bool OnDisplay() { return std::getenv("DISPLAY") != nullptr; }

// The Installer as a person starts it, in a home of the test's own, as the test's own user
// (StandInUser); killed when the test is done.
class Installer {
public:
    explicit Installer(const Language& language)
    {
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        std::vector<std::string> env = {"HOME=" + dir / "home", "XDG_RUNTIME_DIR=" + dir / "run", "PATH=/usr/bin:/bin",
                                        language.locale};
        for (const char* name : {"DISPLAY", "XAUTHORITY"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
        const std::vector<std::string> user = StandInUser::OfThisProcess().Environment();
        env.insert(env.end(), user.begin(), user.end());
        pid_ = platform::spawn(kInstaller, {kInstaller}, env);
    }
    ~Installer()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // The exit status once it ended within the wait; -1 otherwise.
    int ExitStatus()
    {
        const auto end = std::chrono::steady_clock::now() + kWait;
        for (int status = 0; pid_ > 0 && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
            if (::waitpid(pid_, &status, WNOHANG) != pid_) continue;
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }
    // Its visible windows with exactly that title.
    std::vector<std::string> Windows(const QString& title) const
    {
        std::vector<std::string> found;
        std::istringstream windows(command_output("xdotool search --onlyvisible --pid " + std::to_string(pid_)));
        for (std::string window; std::getline(windows, window);)
            if (command_output("xdotool getwindowname " + window) == title.toStdString()) found.push_back(window);
        return found;
    }
    // The window with that title once it shows; empty when none does within the wait.
    std::string WindowTitled(const QString& title) const
    {
        const auto end = std::chrono::steady_clock::now() + kWait;
        for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(100ms))
            if (const auto found = Windows(title); !found.empty()) return found.front();
        return {};
    }
    bool NoWindowTitled(const QString& title) const
    {
        const auto end = std::chrono::steady_clock::now() + kWait;
        for (; std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(100ms))
            if (Windows(title).empty()) return true;
        return false;
    }
    // Its threads that carry the program's name: the main one and the install's worker (Qt names the
    // threads it starts).
    int ProgramThreads() const
    {
        int count = 0;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task"))
            count += ReadAll(task.path() / "comm") == "Installer\n";
        return count;
    }

    TempDir dir;

private:
    pid_t pid_;
};

// Keys typed into that window, as xdotool names them ("Return", "alt+y").
void Keys(const std::string& window, const std::string& keys)
{
    command_output("xdotool windowactivate --sync " + window + " key --delay 50 " + keys);
}

// The whole screen, title bars included, for people to look at.
void ShootScreen(const std::string& name)
{
    WaitFor([] { return false; }, 300);  // the window manager draws its frames
    SaveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), name);
}

// The title names the setup in each language, as the window manager shows it.
TEST(InstallerKeys, TheWizardsTitleSaysWhatItIsForInBothLanguages)
{
    for (const Language& language : {kEnglish, kChinese}) {
        const QString title = Text(language, "WizardCaption");
        EXPECT_TRUE(title.contains(Text(language, "AppTitle"))) << title.toStdString();
    }
    if (!OnDisplay()) GTEST_SKIP() << "its pictures need an X display (its ctest entry runs it under xvfb-run)";
    App();
    for (const Language& language : {kEnglish, kChinese}) {
        SCOPED_TRACE(language.tag);
        Installer installer(language);
        ASSERT_NE(installer.WindowTitled(Text(language, "WizardCaption")), "");
        ShootScreen(std::string("keys_") + language.tag + "_wizard_title");
    }
}

// Enter on each page from the welcome on (also from the licence text, agreed to by keys, and on the
// program-menu folder, where it starts the install); true once the install has ended and the finish
// page shows.
bool InstalledByEnter(const Installer& installer, const std::string& wizard)
{
    Keys(wizard, "Return");            // welcome
    Keys(wizard, "Tab space");         // the licence: from its text to "I agree"
    Keys(wizard, "shift+Tab Return");  // Enter in the licence text goes on
    Keys(wizard, "Return");            // the target folder
    Keys(wizard, "Return");            // the program-menu folder: the install starts
    // The journal stands at the install's end; the page that joins the worker shows the finish page in
    // the same step.
    const std::string journal = installer.dir / "home/.local/share/Orvantel/Orvantel/uninst.al";
    return WaitFor([&] { return fs::exists(journal) && installer.ProgramThreads() == 1; }, 60000);
}

// Enter alone takes the wizard from its welcome to its end: Next on each page, and Finish, not "Read
// me", once the install is done.
TEST(InstallerKeys, EnterInstallsAndFinishes)
{
    if (!OnDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    Installer installer(kEnglish);
    const std::string wizard = installer.WindowTitled(Text(kEnglish, "WizardCaption"));
    ASSERT_NE(wizard, "");
    ASSERT_TRUE(InstalledByEnter(installer, wizard));
    ShootScreen("keys_en_finish_page");
    Keys(wizard, "Return");
    EXPECT_EQ(installer.ExitStatus(), 0) << "Enter on the finish page ends the setup";
    EXPECT_TRUE(installer.Windows(Text(kEnglish, "ReadmeTitle")).empty());
    EXPECT_TRUE(fs::exists(installer.dir / "home/.local/share/applications/Orvantel/Orvantel.desktop"));
}

// The read-me opened from the finish page by keys and closed by Escape gives the focus back to Finish:
// Enter then ends the setup instead of opening the read-me again.
TEST(InstallerKeys, EnterFinishesAfterTheReadmeWasClosed)
{
    if (!OnDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    const QString readmeTitle = Text(kEnglish, "ReadmeTitle");
    Installer installer(kEnglish);
    const std::string wizard = installer.WindowTitled(Text(kEnglish, "WizardCaption"));
    ASSERT_NE(wizard, "");
    ASSERT_TRUE(InstalledByEnter(installer, wizard));
    Keys(wizard, "Tab space");  // from Finish to "Read me", which opens the read-me
    const std::string readme = installer.WindowTitled(readmeTitle);
    ASSERT_NE(readme, "");
    Keys(readme, "Escape");
    ASSERT_TRUE(installer.NoWindowTitled(readmeTitle));
    Keys(wizard, "Return");
    EXPECT_EQ(installer.ExitStatus(), 0) << "Enter after the read-me ends the setup";
    EXPECT_TRUE(installer.Windows(readmeTitle).empty());
}

// The "Leave setup" question, asked by Escape also from the licence text: No by N, Alt+N, Escape and
// Enter (its default) keeps the wizard; Yes by Y (Alt+Y in Chinese) ends it with nothing installed.
TEST(InstallerKeys, LeaveSetupAnswersItsKeysInBothLanguages)
{
    if (!OnDisplay()) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
    App();
    const std::pair<Language, const char*> leaving[] = {{kEnglish, "y"}, {kChinese, "alt+y"}};
    for (const auto& [language, yes] : leaving) {
        SCOPED_TRACE(language.tag);
        const QString question = Text(language, "ExitMsgBoxTitle");
        Installer installer(language);
        const std::string wizard = installer.WindowTitled(Text(language, "WizardCaption"));
        ASSERT_NE(wizard, "");
        Keys(wizard, "Return");  // on the licence page the focus is in the licence text
        for (const char* no : {"n", "alt+n", "Escape", "Return"}) {
            SCOPED_TRACE(no);
            Keys(wizard, "Escape");
            const std::string box = installer.WindowTitled(question);
            ASSERT_NE(box, "");
            if (no == std::string("n")) ShootScreen(std::string("keys_") + language.tag + "_leave_setup");
            Keys(box, no);
            EXPECT_TRUE(installer.NoWindowTitled(question));
            EXPECT_TRUE(installer.Running());
        }
        Keys(wizard, "Escape");
        const std::string box = installer.WindowTitled(question);
        ASSERT_NE(box, "");
        Keys(box, yes);
        EXPECT_EQ(installer.ExitStatus(), 0);
        EXPECT_FALSE(fs::exists(installer.dir / "home/.local/share/applications/Orvantel"));
    }
}

// Runs a modal window of this process and types the keys into it once it is the active window (with a
// shot name, a picture of it first). A window deaf to them is hidden after the wait, so that it fails
// the test instead of hanging it.
template <class Run>
auto ByKeys(const std::string& keys, Run run, bool& answered, const std::string& shot = "")
{
    QTimer typist;
    QElapsedTimer clock;
    clock.start();
    bool typed = false;
    answered = true;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window) return;
        if (!typed && window->isActiveWindow()) {
            typed = true;
            if (!shot.empty()) Shot(*window, shot);
            command_output("xdotool key --delay 50 " + keys);
        } else if (clock.elapsed() > std::chrono::milliseconds(kKeyWait).count()) {
            answered = false;
            window->hide();
        }
    });
    typist.start(20);
    return run();
}

// Every box the installer shows: each button by its letter and by Alt with it, Escape, and Enter on
// the default; and the read-me window, which Escape and Enter close.
TEST(InstallerKeys, EveryBoxAndTheReadmeWindowAnswerTheirKeys)
{
    App();
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "types on an X display (its ctest entry runs it under xvfb-run)";
    using B = QMessageBox;
    // The installer's boxes: the question before leaving, a failed item's question, and a notice.
    const struct Box {
        const char* name;
        const char* title;
        const char* text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    } leave{"leave", "ExitMsgBoxTitle", "ExitMsgBoxAlert", B::Yes | B::No, B::No},
        error{"error", "Error", "ExtractFileError", B::Abort | B::Retry | B::Ignore, B::NoButton},
        notice{"notice", "AppTitle", "CreateFolderError", B::Ok, B::NoButton};
    const struct {
        const Box& box;
        const char* keys;
        QMessageBox::StandardButton answer;
    } rows[] = {
        {leave, "y", B::Yes},      {leave, "alt+y", B::Yes},  {leave, "n", B::No},          {leave, "alt+n", B::No},
        {leave, "Escape", B::No},  {leave, "Return", B::No},  {error, "r", B::Retry},       {error, "alt+r", B::Retry},
        {error, "i", B::Ignore},   {error, "alt+i", B::Ignore}, {error, "a", B::Abort},     {error, "alt+a", B::Abort},
        {error, "Escape", B::Abort}, {notice, "Return", B::Ok}, {notice, "Escape", B::Ok},
    };
    for (const Language& language : {kEnglish, kChinese}) {
        LoadTexts(language.package);
        const Box* shot = nullptr;
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(language.tag) + " " + row.box.name + " " + row.keys);
            const bool first = shot != &row.box;
            shot = &row.box;
            bool answered = false;
            const auto answer = ByKeys(row.keys, [&] {
                return AskBox(nullptr, QMessageBox::Information, InstallerQText(row.box.title),
                              InstallerQText(row.box.text), row.box.buttons, row.box.defaultButton);
            }, answered, first ? std::string("keys_") + language.tag + "_box_" + row.box.name : "");
            EXPECT_TRUE(answered);
            EXPECT_EQ(answer, row.answer);
        }
        for (const char* keys : {"Escape", "Return"}) {
            SCOPED_TRACE(std::string(language.tag) + " readme " + keys);
            CReadmeDlg readme;
            readme.SetReadme("Line one\nLine two");
            bool answered = false;
            ByKeys(keys, [&] { return readme.exec(); }, answered);
            EXPECT_TRUE(answered) << "the read-me window closes by " << keys;
        }
    }
}

}  // namespace
