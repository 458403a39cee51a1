// The setup lock that keeps Installer and uninst one at a time: a second taker finds it busy until the
// holder lets go, programs the holder starts do not keep it, and a journal names its install's lock.

#include "installer/model/PathMacros.h"
#include "installer/model/SetupLock.h"

#include "installer/model/installer_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace installer_test;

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

TEST(SetupLock, TheJournalNamesItsInstallsLock)
{
    EXPECT_EQ(SetupLock::PathForJournal("/var/lib/Orvantel/Orvantel/uninst.al"), SetupLock::PathFor(true));
    const std::string user = SystemFolders::FromEnvironment().windows + "/Orvantel/uninst.al";
    EXPECT_EQ(SetupLock::PathForJournal(user), SetupLock::PathFor(false));
    EXPECT_NE(SetupLock::PathFor(true), SetupLock::PathFor(false));
}

}  // namespace
