// The setup lock that keeps Installer and uninst one at a time: a second taker finds it busy until the
// holder lets go, programs the holder starts do not keep it, it lies in a folder of this user's own, and
// a journal names its install's lock however its path is spelled.

#include "installer/model/JournalFolders.h"
#include "installer/model/PathMacros.h"
#include "installer/model/SetupLock.h"

#include "installer/model/installer_fixture.h"
#include "platform/test_support.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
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
    EXPECT_FALSE(SetupLock(dir / "missing/setup.lock").Busy());  // no lock file to be had holds no one back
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

// Without $XDG_RUNTIME_DIR, <tmp>/orvantel-<uid> may be another user's: made first by them (here a
// folder anyone may write, or, as root, one another user owns) or a link to a folder of theirs. The lock
// lies in this user's private data folder instead, whatever stands there, and still keeps two setups
// of this user apart.
TEST(SetupLock, WithoutARuntimeFolderTheUsersLockLiesInAFolderOfTheirOwn)
{
    TempDir dir;
    const scoped_env tmpdir("TMPDIR", dir.path().c_str());
    const scoped_env noRuntime("XDG_RUNTIME_DIR", nullptr);
    const scoped_env documents("ORVANTEL_COMMON_DOCUMENTS", (dir / "documents").c_str());
    const std::string temp = dir / ("orvantel-" + std::to_string(::geteuid()));
    const std::string theirs = dir / "theirs";
    fs::create_directory(theirs);
    std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"nothing there", [] {}},
        {"a folder anyone may write", [&] { fs::create_directory(temp), fs::permissions(temp, fs::perms::all); }},
        {"a link to their folder", [&] { fs::create_directory_symlink(theirs, temp); }},
    };
    if (::geteuid() == 0)
        cases.emplace_back("another user's folder", [&] { fs::create_directory(temp), (void)::chown(temp.c_str(), 65534, 65534); });
    for (const auto& [what, plant] : cases) {
        fs::remove_all(temp);
        plant();
        const std::string path = SetupLock::PathFor(false);
        EXPECT_EQ(path, dir / "documents/Orvantel/orvantel_setup.lock") << what;
        const SetupLock first(path);
        EXPECT_FALSE(first.Busy()) << what;
        EXPECT_TRUE(SetupLock(SetupLock::PathFor(false)).Busy()) << what;
        EXPECT_TRUE(fs::is_empty(theirs)) << what;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / "documents/Orvantel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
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
    TempDir runtime;
    const scoped_env session("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_EQ(SetupLock::PathForJournal("/var/lib/Orvantel/Orvantel/uninst.al"), SetupLock::PathFor(true));
    EXPECT_EQ(SetupLock::PathForJournal("/var/lib/./Orvantel//Orvantel/uninst.al"), SetupLock::PathFor(true));
    const std::string user = SystemFolders::FromEnvironment().windows + "/Orvantel/uninst.al";
    EXPECT_EQ(SetupLock::PathForJournal(user), SetupLock::PathFor(false));
    EXPECT_NE(SetupLock::PathFor(true), SetupLock::PathFor(false));
}

}  // namespace
