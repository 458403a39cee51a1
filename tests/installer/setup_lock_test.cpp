// The setup lock that keeps Installer and uninst one at a time: a second taker finds it busy until the
// holder lets go, programs the holder starts do not keep it, it lies in a folder of this user's own in
// their home whatever the session's environment, and a journal names its install's lock however its
// path is spelled.

#include "installer/model/JournalFolders.h"
#include "installer/model/PathMacros.h"
#include "installer/model/SetupLock.h"

#include "installer/model/installer_fixture.h"
#include "platform/test_support.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace installer_test;
using test_support::scoped_env;

namespace {

TEST(SetupLock, OneHolderAtATime)
{
    TempDir dir;
    const std::string path = dir / "setup.lock";
    auto first = std::make_unique<SetupLock>(path);
    EXPECT_FALSE(first->Busy());
    EXPECT_TRUE(SetupLock(path).Busy());
    first.reset();
    EXPECT_FALSE(SetupLock(path).Busy());
    WriteAll(dir / "file", "");
    EXPECT_FALSE(SetupLock(dir / "file/setup.lock").Busy());  // no lock file to be had holds no one back
}

// A program the setup starts (the desktop it launches at the end, a tool) lives on after the setup:
// it must not hold the lock.
TEST(SetupLock, NotKeptByProgramsTheHolderStarts)
{
    TempDir dir;
    const std::string path = dir / "setup.lock";
    auto holder = std::make_unique<SetupLock>(path);
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char none;
    EXPECT_EQ(::read(started[0], &none, 1), 0);  // the pipe closes when the child runs the program
    ::close(started[0]);
    holder.reset();
    EXPECT_FALSE(SetupLock(path).Busy());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// su -, ssh and cron start a setup with another $HOME, $TMPDIR and $XDG_RUNTIME_DIR (or none) than
// the desktop session of the same user: the lock stays the one in the user's own home.
TEST(SetupLock, OneLockForTheUserWhateverTheSessionSays)
{
    const std::string home = ::getpwuid(::geteuid())->pw_dir;
    const struct {
        const char* runtime;
        const char* tmpdir;
        const char* homeVariable;
    } sessions[] = {{"/run/user/1000", nullptr, nullptr}, {nullptr, nullptr, nullptr},
                    {nullptr, "/var/tmp", "/home/someone-else"}, {"/tmp/other-run", "/tmp", "/"}};
    for (const auto& session : sessions) {
        const scoped_env runtime("XDG_RUNTIME_DIR", session.runtime);
        const scoped_env tmpdir("TMPDIR", session.tmpdir);
        const scoped_env homeVariable("HOME", session.homeVariable);
        EXPECT_EQ(SetupLock::PathFor(false), home + "/.orvantel/orvantel_setup.lock")
            << (session.runtime ? session.runtime : "no runtime folder");
    }
    EXPECT_EQ(SetupLock::PathInHome(""), "");
}

// The lock's folder is made private; one that stands there already is used only when it is this
// user's own and no one else can write it. Anything else (another user's folder, as root; a folder
// anyone may write; a link to a folder elsewhere) is left as it was, and no lock file is made.
TEST(SetupLock, TheLockFolderIsTheUsersOwnOrLeftAlone)
{
    TempDir dir;
    const std::string home = dir / "home";
    const std::string folder = home + "/.orvantel";
    const std::string elsewhere = dir / "elsewhere";
    fs::create_directory(home);
    const std::string path = SetupLock::PathInHome(home);
    ASSERT_EQ(path, folder + "/orvantel_setup.lock");
    {
        auto first = std::make_unique<SetupLock>(path);
        EXPECT_FALSE(first->Busy());
        EXPECT_TRUE(SetupLock(path).Busy());
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    std::vector<std::pair<std::string, std::function<void()>>> planted = {
        {"a folder anyone may write", [&] { fs::create_directory(folder), fs::permissions(folder, fs::perms::all); }},
        {"a folder its group may write", [&] { fs::create_directory(folder), ::chmod(folder.c_str(), 0770); }},
        {"a link to a folder elsewhere", [&] { fs::create_directory_symlink(elsewhere, folder); }},
    };
    if (::geteuid() == 0)
        planted.emplace_back("another user's folder", [&] { fs::create_directory(folder), (void)::chown(folder.c_str(), 65534, 65534); });
    for (const auto& [what, plant] : planted) {
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        plant();
        struct stat before {};
        ASSERT_EQ(::lstat(folder.c_str(), &before), 0) << what;
        const SetupLock first(path);
        EXPECT_FALSE(first.Busy()) << what;
        EXPECT_FALSE(SetupLock(path).Busy()) << what << ": no lock file to be had holds no one back";
        struct stat after {};
        ASSERT_EQ(::lstat(folder.c_str(), &after), 0) << what;
        EXPECT_EQ(after.st_mode, before.st_mode) << what;
        EXPECT_EQ(after.st_uid, before.st_uid) << what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/orvantel_setup.lock"))) << what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << what;
    }
}

// The machine's journal is told by its resolved path: a relative name, "//", "/./", ".." or a link into
// the state folder is the machine's; a path that only starts with the folder's text is not.
TEST(SetupLock, TheMachinesJournalHoweverItsPathIsSpelled)
{
    TempDir dir;
    const std::string state = dir / "var/lib/Orvantel";
    fs::create_directories(state + "/Orvantel");
    fs::create_directories(dir / "home/state/Orvantel");
    fs::create_directory_symlink(state, dir / "link");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const struct {
        std::string journal;
        bool machine;
    } cases[] = {
        {state + "/Orvantel/uninst.al", true},
        {"var/lib/Orvantel/Orvantel/uninst.al", true},
        {dir / "var//lib/Orvantel//Orvantel/uninst.al", true},
        {dir / "var/./lib/Orvantel/./Orvantel/uninst.al", true},
        {dir / "home/../var/lib/Orvantel/Orvantel/uninst.al", true},
        {dir / "link/Orvantel/uninst.al", true},
        {state + "/Missing/uninst.al", true},
        {dir / "home/state/Orvantel/Orvantel/uninst.al", false},
        {state + "/../Elsewhere/uninst.al", false},
        {state + "/Orvantel/../../Orvantel2/uninst.al", false},
        {dir / "var/lib/Orvantel2/Orvantel/uninst.al", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsMachineJournal(c.journal, state), c.machine) << c.journal;
        EXPECT_EQ(IsMachineJournal(c.journal, dir / "var/./lib//Orvantel/"), c.machine) << c.journal;
    }
    fs::current_path(before);
}

TEST(SetupLock, TheJournalNamesItsInstallsLock)
{
    EXPECT_EQ(SetupLock::PathForJournal("/var/lib/Orvantel/Orvantel/uninst.al"), SetupLock::PathFor(true));
    EXPECT_EQ(SetupLock::PathForJournal("/var/lib/./Orvantel//Orvantel/uninst.al"), SetupLock::PathFor(true));
    const std::string user = SystemFolders::FromEnvironment().windows + "/Orvantel/uninst.al";
    EXPECT_EQ(SetupLock::PathForJournal(user), SetupLock::PathFor(false));
    EXPECT_NE(SetupLock::PathFor(true), SetupLock::PathFor(false));
}

}  // namespace
