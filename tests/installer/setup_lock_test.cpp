// The setup lock that keeps Installer and uninst one at a time: a second taker finds it busy until the
// holder lets go, programs the holder starts do not keep it, it lies in a folder of this user's own beside
// the state folder it guards, one for every spelling of that folder, a lock that cannot be had says why,
// and setups that meet at it in any order leave the home as it was.

#include "installer/model/JournalFolders.h"
#include "installer/model/PathMacros.h"
#include "installer/model/SetupLock.h"

#include "installer/model/installer_fixture.h"
#include "platform/test_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <random>
#include <sched.h>
#include <set>
#include <tuple>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace installer_test;
using test_support::scoped_env;

namespace {

// Every path below root, the setup lock's own included.
std::set<std::string> EveryPath(const std::string& root)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// Runs before the next lock taken by this program: as if another program acted between the open and the
// lock.
std::function<void()> beforeLock;
// Runs once a lock is taken, given what it locks.
std::function<void(int)> afterLock;

// The home before any setup: nothing in it, or some of the folders the setups' locks lie in.
const std::vector<std::vector<std::string>> kHomes = {{}, {".config"}, {".config/Orvantel"}, {".config", ".local/share"}};

// Where the setups that meet below take and let go of their locks: a folder in memory when the machine has
// one, so that the syncs of a disk do not decide how often they meet.
std::unique_ptr<scoped_env> InMemory()
{
    return std::make_unique<scoped_env>("TMPDIR", fs::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR"));
}

// The locks of the setups of two sessions of one user in the home below root: one with $XDG_DATA_HOME set
// outside it, one without. They meet at the registry's.
std::vector<std::vector<std::string>> LocksOfTwoSessions(const std::string& root, const std::vector<std::string>& made)
{
    const std::string home = root + "/home";
    fs::create_directories(home);
    for (const std::string& folder : made) fs::create_directories(home + "/" + folder);
    const scoped_env homeVariable("HOME", home.c_str());
    const scoped_env config("XDG_CONFIG_HOME", nullptr);
    const scoped_env registry("ORVANTEL_REGISTRY_DIR", nullptr);
    std::vector<std::vector<std::string>> sessions;
    for (const std::string& data : {std::string(), root + "/data"}) {
        const scoped_env dataVariable("XDG_DATA_HOME", data.empty() ? nullptr : data.c_str());
        sessions.push_back(SetupLock::PathsFor(SystemFolders::FromEnvironment()));
    }
    return sessions;
}

}  // namespace

// Every flock of this test program passes here.
extern "C" int flock(int fd, int operation) noexcept
{
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    if (beforeLock && (operation & LOCK_EX)) beforeLock();
    const int result = real(fd, operation);
    if (afterLock && result == 0 && (operation & LOCK_EX)) afterLock(fd);
    return result;
}

namespace {

TEST(SetupLock, OneHolderAtATime)
{
    LoadTexts();
    TempDir dir;
    const std::string path = dir / "setup.lock";
    auto first = std::make_unique<SetupLock>(path);
    EXPECT_FALSE(first->Busy());
    EXPECT_TRUE(SetupLock(path).Busy());
    first.reset();
    EXPECT_TRUE(SetupLock(path).Held());
    WriteAll(dir / "file", "");
    const SetupLock none(dir / "file/setup.lock");
    EXPECT_FALSE(none.Busy());
    EXPECT_FALSE(none.Held());
    EXPECT_NE(none.Failure().find(dir / "file"), std::string::npos) << none.Failure();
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

// One lock for each state folder, whoever runs the setup and whatever the session says ($HOME, the
// runtime and temporary folders): it lies beside the folder, and every spelling of the folder (a link,
// "//", "..", a trailing slash) and every journal in it name the same lock.
TEST(SetupLock, OneLockForEachStateFolder)
{
    TempDir dir;
    const std::string state = dir / "data/Orvantel";
    fs::create_directories(state + "/Orvantel");
    fs::create_directory_symlink(dir / "data", dir / "link");
    const std::string lock = dir / "data/.orvantel-setup/orvantel_setup.lock";
    for (const std::string& spelling : {state, state + "/", dir / "data//Orvantel", dir / "link/Orvantel",
                                        dir / "data/x/../Orvantel"}) {
        EXPECT_EQ(SetupLock::PathFor(spelling), lock) << spelling;
        EXPECT_EQ(SetupLock::PathForJournal(spelling + "/Orvantel/uninst.al"), lock) << spelling;
    }
    const scoped_env home("HOME", "/home/someone-else");
    const scoped_env runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(SetupLock::PathFor(state), lock);
    EXPECT_EQ(SetupLock::PathFor("/var/lib/Orvantel"), "/var/lib/.orvantel-setup/orvantel_setup.lock");
    EXPECT_NE(SetupLock::PathFor(dir / "other/Orvantel"), lock);
}

// A session with $XDG_DATA_HOME set and one without keep their journals apart but write one registry
// file (and the list of default handlers beside it): their setups take one lock in common, so they run
// one at a time. A setup takes all of its locks or none: one that finds a lock busy keeps no other.
TEST(SetupLock, SessionsThatShareTheRegistryRunOneAtATime)
{
    LoadTexts();
    TempDir dir;
    const scoped_env home("HOME", (dir / "home").c_str());
    const scoped_env config("XDG_CONFIG_HOME", nullptr);
    const scoped_env registry("ORVANTEL_REGISTRY_DIR", nullptr);
    const scoped_env noData("XDG_DATA_HOME", nullptr);
    const std::vector<std::string> plain = SetupLock::PathsFor(SystemFolders::FromEnvironment());
    std::vector<std::string> apart;
    {
        const scoped_env data("XDG_DATA_HOME", (dir / "data").c_str());
        apart = SetupLock::PathsFor(SystemFolders::FromEnvironment());
    }
    ASSERT_NE(plain, apart);
    auto first = std::make_unique<SetupLock>(plain);
    ASSERT_TRUE(first->Held()) << first->Failure();
    const SetupLock second(apart);
    EXPECT_TRUE(second.Busy());
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Failure(), "");
    for (const std::string& path : apart) {
        if (std::find(plain.begin(), plain.end(), path) == plain.end()) {
            EXPECT_TRUE(SetupLock(path).Held()) << path << " kept";
        }
    }
    first.reset();
    EXPECT_TRUE(SetupLock(apart).Held());
}

// The lock's folder is made private, with the folders missing on its way; one that stands there already
// is used only when it is this user's own and no one else can write it. Anything else (another user's
// folder, as root; a folder anyone may write; a link to a folder elsewhere; a file) is left as it was,
// no lock file is made, and the lock says why it cannot be had.
TEST(SetupLock, TheLockFolderIsTheUsersOwnOrLeftAlone)
{
    LoadTexts();
    TempDir dir;
    const std::string data = dir / "home/.local/share";
    const std::string folder = data + "/.orvantel-setup";
    const std::string elsewhere = dir / "elsewhere";
    const std::string path = SetupLock::PathFor(data + "/Orvantel");
    ASSERT_EQ(path, folder + "/orvantel_setup.lock");
    {
        auto first = std::make_unique<SetupLock>(path);
        EXPECT_TRUE(first->Held());
        EXPECT_TRUE(SetupLock(path).Busy());
        for (const std::string& made : {dir / "home", dir / "home/.local", data, folder}) {
            struct stat st {};
            ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "home")) << "the folders the lock made go with it";
    fs::create_directories(data);
    std::vector<std::tuple<std::string, std::string, std::function<void()>>> planted = {
        {"a folder anyone may write", "other users can write", [&] { fs::create_directory(folder), fs::permissions(folder, fs::perms::all); }},
        {"a folder its group may write", "other users can write", [&] { fs::create_directory(folder), ::chmod(folder.c_str(), 0770); }},
        {"a link to a folder elsewhere", "cannot make its lock", [&] { fs::create_directory_symlink(elsewhere, folder); }},
        {"a file", "cannot make its lock", [&] { WriteAll(folder, ""); }},
    };
    if (::geteuid() == 0) {
        planted.emplace_back("another user's folder", "belongs to the user",
                             [&] { fs::create_directory(folder), (void)::chown(folder.c_str(), 65534, 65534); });
        planted.emplace_back("a folder to make in another user's", "belongs to the user",
                             [&] { fs::remove_all(data), fs::create_directory(data), (void)::chown(data.c_str(), 65534, 65534); });
    }
    for (const auto& [what, why, plant] : planted) {
        fs::remove_all(folder);
        fs::remove_all(elsewhere);
        fs::create_directory(elsewhere);
        plant();
        const std::string probe = fs::exists(fs::symlink_status(folder)) ? folder : data;
        struct stat before {};
        ASSERT_EQ(::lstat(probe.c_str(), &before), 0) << what;
        const SetupLock first(path);
        EXPECT_FALSE(first.Held()) << what;
        EXPECT_FALSE(first.Busy()) << what;
        EXPECT_NE(first.Failure().find(why), std::string::npos) << what << ": " << first.Failure();
        struct stat after {};
        ASSERT_EQ(::lstat(probe.c_str(), &after), 0) << what;
        EXPECT_EQ(after.st_mode, before.st_mode) << what;
        EXPECT_EQ(after.st_uid, before.st_uid) << what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/orvantel_setup.lock"))) << what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(data + "/.orvantel-setup/orvantel_setup.lock"))) << what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << what;
    }
}

// From the first setup to the last: a user without ~/.config, whose setups make folders in it and take
// them away again. Each lock file goes as its holder lets go; the lock's folder and the folders made for
// it go with the holder that finds them holding nothing else, and the home is as it was before.
TEST(SetupLock, TheLastHolderLeavesTheHomeAsItWas)
{
    LoadTexts();
    TempDir dir;
    const std::string home = dir / "home";
    fs::create_directories(home + "/.local/share/applications");
    const scoped_env homeVariable("HOME", home.c_str());
    const scoped_env config("XDG_CONFIG_HOME", nullptr);
    const scoped_env data("XDG_DATA_HOME", nullptr);
    const scoped_env registryVariable("ORVANTEL_REGISTRY_DIR", nullptr);
    const SystemFolders folders = SystemFolders::FromEnvironment();
    const std::set<std::string> before = EveryPath(home);
    {
        const SetupLock install(SetupLock::PathsFor(folders));
        ASSERT_TRUE(install.Held()) << install.Failure();
        fs::create_directories(folders.registry);
        fs::create_directories(folders.windows + "/Orvantel");
    }
    for (const std::string& lock : SetupLock::PathsFor(folders)) EXPECT_FALSE(fs::exists(lock)) << lock;
    EXPECT_TRUE(fs::exists(folders.registry));
    {
        const SetupLock uninstall(SetupLock::PathsFor(folders));
        ASSERT_TRUE(uninstall.Held()) << uninstall.Failure();
        EXPECT_TRUE(SetupLock(SetupLock::PathsFor(folders)).Busy());
        fs::remove_all(home + "/.config/Orvantel/registry");
        fs::remove_all(folders.windows);
    }
    EXPECT_EQ(EveryPath(home), before);
}

// A holder letting go takes the lock file away: a setup that opened the file just before locks a file
// no longer at the path, finds so, and takes the lock again at the path (here busy: a third setup took
// it meanwhile).
TEST(SetupLock, AFileTakenAwayBetweenOpenAndLockIsNotHeld)
{
    TempDir dir;
    const std::string path = dir / ".orvantel-setup/orvantel_setup.lock";
    std::unique_ptr<SetupLock> third;
    beforeLock = [&] {
        beforeLock = nullptr;
        ASSERT_EQ(::unlink(path.c_str()), 0);
        third = std::make_unique<SetupLock>(path);
        ASSERT_TRUE(third->Held());
    };
    const SetupLock second(path);
    EXPECT_FALSE(beforeLock) << "the file was taken away between open and lock";
    EXPECT_TRUE(second.Busy());
    EXPECT_FALSE(second.Held());
    third.reset();
    EXPECT_TRUE(SetupLock(path).Held());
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

// Setups of two sessions taking the lock and letting go of it in generated orders, one setup acting at
// the moments inside another's take or release where it can (before each lock of a file or a folder):
// never two hold, every take holds or finds another setup, and once all let go the home is as it was,
// whichever setup made the folders and whichever let go last.
TEST(SetupLock, SetupsThatMeetInAnyOrderLeaveTheHomeAsItWas)
{
    LoadTexts();
    constexpr int kSetups = 4;
    const auto memory = InMemory();
    for (unsigned seed = 1; seed <= 60; ++seed) {
        for (const std::vector<std::string>& made : kHomes) {
            TempDir dir;
            const auto sessions = LocksOfTwoSessions(dir.path(), made);
            const std::set<std::string> before = EveryPath(dir.path());
            std::mt19937 random(seed);
            std::unique_ptr<SetupLock> setups[kSetups];
            bool acting[kSetups] = {};
            int holders = 0;
            int depth = 0;
            std::string trace;
            const std::function<void(int)> toggle = [&](int setup) {
                acting[setup] = true;
                if (setups[setup]) {
                    trace += " release " + std::to_string(setup);
                    --holders;  // a setup may take it once the shared lock went, before the others go
                    setups[setup].reset();
                } else {
                    trace += " take " + std::to_string(setup);
                    auto lock = std::make_unique<SetupLock>(sessions[setup % 2]);
                    EXPECT_TRUE(lock->Held() || lock->Busy()) << lock->Failure() << " after" << trace;
                    if (lock->Held()) {
                        EXPECT_EQ(holders++, 0) << "two hold after" << trace;
                        setups[setup] = std::move(lock);
                    }
                }
                acting[setup] = false;
            };
            beforeLock = [&] {
                const int other = static_cast<int>(random() % (2 * kSetups));
                if (depth >= 3 || other >= kSetups || acting[other]) return;
                ++depth;
                toggle(other);
                --depth;
            };
            for (int step = 0; step < 12; ++step) toggle(static_cast<int>(random() % kSetups));
            beforeLock = nullptr;
            for (auto& setup : setups) setup.reset();
            EXPECT_EQ(EveryPath(dir.path()), before) << "seed " << seed << ":" << trace;
            if (HasFailure()) return;
        }
    }
}

// Many setup processes of two sessions take the lock and let go of it as fast as they can, from a home
// without the lock's folders and from one with some: never two hold at once, every take holds or finds
// another setup, and once all let go the home is as it was. A developer lets them run for minutes with
// ORVANTEL_LOCK_HAMMER_SECONDS.
TEST(SetupLock, ManySetupsInTwoSessionsHammerTheLock)
{
    LoadTexts();
    struct Meetings {
        std::atomic<int> holding;
        std::atomic<long> holds, busy, overlaps, failures;
        char failure[512];
    };
    constexpr int kProcesses = 8;
    const char* seconds = std::getenv("ORVANTEL_LOCK_HAMMER_SECONDS");
    const auto each = seconds ? std::chrono::milliseconds(std::atol(seconds) * 1000) : std::chrono::milliseconds(500);
    const auto memory = InMemory();
    for (const std::vector<std::string>& made : {kHomes.front(), kHomes.back()}) {
        TempDir dir;
        const auto sessions = LocksOfTwoSessions(dir.path(), made);
        const std::set<std::string> before = EveryPath(dir.path());
        void* shared = ::mmap(nullptr, sizeof(Meetings), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        Meetings& met = *new (shared) Meetings{};
        const auto until = std::chrono::steady_clock::now() + each;
        std::vector<pid_t> setups;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                while (std::chrono::steady_clock::now() < until) {
                    const SetupLock lock(sessions[i % 2]);
                    if (lock.Held()) {
                        if (met.holding.fetch_add(1) != 0) ++met.overlaps;
                        ++met.holds;
                        ::sched_yield();
                        met.holding.fetch_sub(1);
                    } else if (lock.Busy()) {
                        ++met.busy;
                    } else if (met.failures++ == 0) {
                        std::strncpy(met.failure, lock.Failure().c_str(), sizeof met.failure - 1);
                    }
                }
                ::_exit(0);
            }
            setups.push_back(pid);
        }
        for (const pid_t pid : setups) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(met.overlaps.load(), 0);
        EXPECT_EQ(met.failures.load(), 0) << met.failure;
        EXPECT_GT(met.holds.load(), 0);
        EXPECT_EQ(EveryPath(dir.path()), before);
        std::cout << "[          ] " << met.holds.load() << " holds, " << met.busy.load() << " found busy\n";
        ::munmap(shared, sizeof(Meetings));
    }
}

// How a setup process ended: it held the lock, it was told that another setup runs, or it failed.
enum Outcome { kHeld = 0, kBusy = 1, kFailed = 2 };

int OutcomeOf(const SetupLock& lock) { return lock.Held() ? kHeld : lock.Busy() ? kBusy : kFailed; }

// The status of the child once it stops or ends (as flags ask), waited for a minute at most; -1 past it.
int WaitForChild(pid_t pid, int flags)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
        int status = 0;
        if (::waitpid(pid, &status, flags | WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return -1;
}

// The children of a test, ended however the test ends.
struct Children {
    std::vector<pid_t> pids;
    ~Children()
    {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t Reaped(pid_t pid)
    {
        pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end());
        return pid;
    }
};

// A setup stopped (SIGSTOP) while it holds the brief lock on the note in the lock's folder, as it takes the
// lock or as it lets go of it, holds no other setup for ever: another takes the lock within the note's
// bound, or is told that another setup runs. Once the first goes on it holds the lock too, and after both
// the home is as it was.
TEST(SetupLock, ASetupStoppedInsideTheNoteLockHoldsNoOther)
{
    LoadTexts();
    for (const bool lettingGo : {false, true}) {
        SCOPED_TRACE(lettingGo ? "stopped as it lets go" : "stopped as it takes");
        TempDir dir;
        const auto sessions = LocksOfTwoSessions(dir.path(), kHomes.front());
        const std::set<std::string> before = EveryPath(dir.path());
        // The lock both sessions take: the registry's.
        std::string shared;
        for (const std::string& path : sessions[0])
            if (std::count(sessions[1].begin(), sessions[1].end(), path)) shared = FolderOf(path);
        ASSERT_FALSE(shared.empty());
        Children children;
        const pid_t first = ::fork();
        ASSERT_GE(first, 0);
        if (first == 0) {
            const auto stopInTheNote = [&](int fd) {
                struct stat locked {};
                struct stat folder {};
                if (::fstat(fd, &locked) == 0 && ::stat(shared.c_str(), &folder) == 0 && locked.st_dev == folder.st_dev &&
                    locked.st_ino == folder.st_ino) {
                    afterLock = nullptr;
                    ::raise(SIGSTOP);
                }
            };
            if (!lettingGo) afterLock = stopInTheNote;
            auto lock = std::make_unique<SetupLock>(sessions[0]);
            const int outcome = OutcomeOf(*lock);
            if (lettingGo) afterLock = stopInTheNote;
            lock.reset();
            ::_exit(outcome);
        }
        children.pids.push_back(first);
        const int stopped = WaitForChild(first, WUNTRACED);
        ASSERT_TRUE(stopped != -1 && WIFSTOPPED(stopped)) << "the first setup never held the note's lock";

        const pid_t second = ::fork();
        ASSERT_GE(second, 0);
        if (second == 0) {
            const int outcome = OutcomeOf(SetupLock(sessions[1]));  // taken and let go
            ::_exit(outcome);
        }
        children.pids.push_back(second);
        const int ended = WaitForChild(second, 0);
        ASSERT_NE(ended, -1) << "the second setup waits for the stopped one";
        children.Reaped(second);
        EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == (lettingGo ? kBusy : kHeld)) << ended;

        ::kill(first, SIGCONT);
        const int firstEnded = WaitForChild(first, 0);
        ASSERT_NE(firstEnded, -1) << "the first setup never ended";
        children.Reaped(first);
        EXPECT_TRUE(WIFEXITED(firstEnded) && WEXITSTATUS(firstEnded) == kHeld) << firstEnded;
        EXPECT_EQ(EveryPath(dir.path()), before);
    }
}

}  // namespace
