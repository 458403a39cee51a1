// The real uninst without a display, as a person runs it on a terminal: it asks first, in the language
// the desktop chooses, removes the product only on a yes, and says what it did; --yes removes without
// the question; a second uninst while one asks says so.

#include "installer/model/process_fixture.h"

#include "installer/model/SetupLock.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <functional>
#include <future>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace installer_test;
using namespace std::chrono_literals;

namespace {

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Waits for the child a minute at most; then kills it (a program that hangs fails its test).
bool WaitBounded(pid_t pid, int& status)
{
    for (int waited = 0; waited < 60000; waited += 20) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

// A product installed into the root of dir, and a terminal session without a display for uninst.
class UninstOnATerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadTexts();
        InstallRun run(dir, key, Payload("1.V1.0.0"), "setup");
        ASSERT_TRUE(run.Install());
        fs::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
    }

    // As the test's own user (StandInUser), in a session with a runtime folder, or else in one from
    // su -, ssh or cron: another home variable and temporary folder, and no runtime folder.
    std::vector<std::string> Env(const std::string& locale, bool otherSession = false) const
    {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"), locale};
        if (otherSession) {
            fs::create_directories(dir / "elsewhere/tmp");
            env.insert(env.end(), {"HOME=" + (dir / "elsewhere"), "TMPDIR=" + (dir / "elsewhere/tmp")});
        } else {
            env.insert(env.end(), {"HOME=" + (dir / "home"), "XDG_RUNTIME_DIR=" + (dir / "run")});
        }
        const std::vector<std::string> user = StandInUser::OfThisProcess().Environment();
        env.insert(env.end(), user.begin(), user.end());
        return env;
    }

    // uninst with the options and the answer waiting on its input (an empty one ends at once), to its end.
    Ran Run(const std::vector<std::string>& options, const std::string& locale, const std::string& input,
            bool otherSession = false)
    {
        std::vector<std::string> args = {UNINST_PROGRAM};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir / kJournal);
        return Launch(args, Env(locale, otherSession), input);
    }

    // The program args[0] with its arguments in env, as the user uid, to its end.
    Ran Launch(const std::vector<std::string>& args, std::vector<std::string> env, const std::string& input,
               uid_t uid = ::geteuid())
    {
        // Named after the program: two programs may run at once.
        const std::string streams = dir / fs::path(args[0]).filename().string();
        const std::string in = streams + ".in";
        const std::string out = streams + ".out";
        const std::string err = streams + ".err";
        WriteAll(in, input);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : env) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        Ran ran;
        int status = 0;
        if (WaitBounded(pid, status) && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
        ran.out = ReadAll(out);
        ran.err = ReadAll(err);
        return ran;
    }

    bool Removed() const { return !fs::exists(dir / kJournal) && !fs::exists(dir / "root/opt/Orvantel/a.txt"); }

    TempDir dir;
    TestKey key;
};

constexpr const char* kEnglish = "LANG=en_US.UTF-8";
constexpr const char* kChinese = "LANG=zh_CN.UTF-8";
const std::string kQuestion = "Do you want to remove Orvantel and all of its parts from this computer? [y/N] ";
const std::string kChineseQuestion = "您确定要从这台计算机上删除 Orvantel 及其所有组件吗？ [y/N] ";

TEST_F(UninstOnATerminal, RemovesOnlyOnAYesAndSaysWhatItDid)
{
    const struct {
        const char* locale;
        std::vector<std::string> options;
        std::string input;
        int status;
        std::string out;
        std::string err;
    } rows[] = {
        {kEnglish, {}, "y\n", 0, kQuestion + "Orvantel was removed from this computer.\n", ""},
        {kEnglish, {}, " YES \n", 0, kQuestion + "Orvantel was removed from this computer.\n", ""},
        {kChinese, {}, "y\n", 0, kChineseQuestion + "Orvantel 已从这台计算机上删除。\n", ""},
        {kEnglish, {}, "n\n", 1, kQuestion, "uninst: Orvantel was not removed.\n"},
        {kEnglish, {}, "yes please\n", 1, kQuestion, "uninst: Orvantel was not removed.\n"},
        {kEnglish, {}, "\n", 1, kQuestion, "uninst: Orvantel was not removed.\n"},
        // No answer at all: the input ends.
        {kEnglish, {}, "", 1, kQuestion + "\n", "uninst: Orvantel was not removed.\n"},
        {kChinese, {}, "", 1, kChineseQuestion + "\n", "uninst: Orvantel 没有删除。\n"},
        // Scripts: no question, and nothing to say when all went.
        {kEnglish, {"--yes"}, "", 0, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " answering \"" + row.input + "\"" + (row.options.empty() ? "" : " --yes"));
        const auto installed = PlainTree(dir);
        const Ran ran = Run(row.options, row.locale, row.input);
        EXPECT_EQ(ran.status, row.status);
        EXPECT_EQ(ran.out, row.out);
        EXPECT_EQ(ran.err, row.err);
        if (row.status == 0) {
            EXPECT_TRUE(Removed());
            InstallRun again(dir, key, Payload("1.V1.0.0"), "setup_again_" + std::to_string(&row - rows));
            ASSERT_TRUE(again.Install());
        } else {
            EXPECT_EQ(PlainTree(dir), installed);
        }
    }
}

// What could not be removed is said, in the language chosen, and the status is not 0.
TEST_F(UninstOnATerminal, SaysWhatCouldNotBeRemoved)
{
    WriteAll(dir / kJournal, "not a journal");
    for (const auto& [locale, heading] : {std::pair{kEnglish, "uninst: Orvantel could not be removed completely:\n"},
                                          std::pair{kChinese, "uninst: Orvantel 没有完全删除：\n"}}) {
        SCOPED_TRACE(locale);
        const Ran ran = Run({}, locale, "y\n");
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err.rfind(heading, 0), 0u) << ran.err;
        EXPECT_GT(ran.err.size(), std::string(heading).size() + std::string("uninst: ").size()) << "and why";
        EXPECT_EQ(ran.out.find("removed from"), std::string::npos) << ran.out;
    }
}

// The last uninstall leaves no setup lock behind: each lock file goes as uninst lets go of it, with the
// lock's folder.
TEST_F(UninstOnATerminal, TheLastUninstallLeavesNoLockBehind)
{
    ASSERT_EQ(Run({"--yes"}, kEnglish, "").status, 0);
    ASSERT_TRUE(Removed());
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != ".orvantel-setup" && name != "orvantel_setup.lock") << entry.path();
    }
}

// A product that is not installed (never, or no more) is said to be so, and that is no failure.
TEST_F(UninstOnATerminal, SaysWhenTheProductIsNotInstalled)
{
    ASSERT_EQ(Run({"--yes"}, kEnglish, "").status, 0);
    ASSERT_TRUE(Removed());
    for (const auto& [locale, said] : {std::pair{kEnglish, "Orvantel is not installed on this computer.\n"},
                                       std::pair{kChinese, "Orvantel 没有安装在这台计算机上。\n"}}) {
        SCOPED_TRACE(locale);
        const Ran ran = Run({"--yes"}, locale, "");
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, said);
        EXPECT_EQ(ran.err, "");
    }
}

// A journal whose folder is not there, and no dead run's stand-in for it (in a state folder that is not
// there either, or directly below "/"): the product is simply not installed there. It is said so, with
// status 0, without a question, and nothing is made on the way, not even the lock.
TEST_F(UninstOnATerminal, AJournalWhoseFolderIsNotThereIsNotInstalled)
{
    const std::string gone = "/" + fs::path(dir.path()).filename().string() + "-gone";
    const struct {
        std::string journal;
        std::string product;
        std::vector<std::string> absent;
    } rows[] = {
        {dir / "nowhere/Orvantel/uninst.al", "Orvantel", {dir / "nowhere", dir / ".orvantel-setup"}},
        {gone + "/uninst.al", gone.substr(1), {gone}},
    };
    for (const auto& row : rows) {
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--yes"}}) {
            SCOPED_TRACE(row.journal + (options.empty() ? "" : " --yes"));
            std::vector<std::string> args = {UNINST_PROGRAM};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(row.journal);
            const Ran ran = Launch(args, Env(kEnglish), "y\n");
            EXPECT_EQ(ran.status, 0);
            EXPECT_EQ(ran.out, row.product + " is not installed on this computer.\n");
            EXPECT_EQ(ran.err, "");
            for (const std::string& path : row.absent) EXPECT_FALSE(fs::exists(path)) << path;
        }
    }
    EXPECT_FALSE(Removed());
}

// DISPLAY set but empty, or naming a display that cannot be opened, is no display: uninst asks on the
// terminal as it does without one.
TEST_F(UninstOnATerminal, ADisplayThatCannotBeOpenedAsksOnTheTerminal)
{
    for (const char* display : {"DISPLAY=", "DISPLAY=:65000"}) {
        SCOPED_TRACE(display);
        std::vector<std::string> env = Env(kEnglish);
        env.push_back(display);
        const Ran refused = Launch({UNINST_PROGRAM, dir / kJournal}, env, "n\n");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, kQuestion);
        EXPECT_EQ(refused.err, "uninst: Orvantel was not removed.\n");
        EXPECT_FALSE(Removed());
    }
    std::vector<std::string> env = Env(kEnglish);
    env.push_back("DISPLAY=:65000");
    const Ran removed = Launch({UNINST_PROGRAM, dir / kJournal}, env, "y\n");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, kQuestion + "Orvantel was removed from this computer.\n");
    EXPECT_TRUE(Removed());
}

// A listener at the abstract socket of an X display that no X server runs, as the user uid (when the test
// can be another; an abstract socket has no owner either way). It answers none of the connections that
// ask to set up, or only the first (the check's) with a minimal X setup reply, and keeps the others
// waiting without a word; a connection that asks nothing (one that only looks who listens) is closed.
class ListeningDisplay {
public:
    ListeningDisplay(int answered, uid_t uid)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        // Made before the fork: the child allocates nothing (the test may run other threads).
        const std::string replies[2] = {SetupReply(false), SetupReply(true)};
        pid_ = ::fork();
        if (pid_ == 0) {
            if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(1);
            for (int number = 4000 + ::getpid() % 2000; number < 8000; ++number) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
                const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(length));
                if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd, 8) == 0) {
                    (void)!::write(ready[1], &number, sizeof number);
                    Serve(fd, answered, replies);
                }
                ::close(fd);
            }
            ::_exit(1);
        }
        ::close(ready[1]);
        pollfd said{ready[0], POLLIN, 0};
        if (pid_ > 0 && ::poll(&said, 1, 30000) == 1 && ::read(ready[0], &number_, sizeof number_) != sizeof number_) number_ = 0;
        ::close(ready[0]);
    }
    ListeningDisplay(const ListeningDisplay&) = delete;
    ListeningDisplay& operator=(const ListeningDisplay&) = delete;
    ~ListeningDisplay()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string Name() const { return ":" + std::to_string(number_); }  // ":0" when it could not listen

private:
    // replies: the setup reply in big and in little endian order.
    [[noreturn]] static void Serve(int listening, int answered, const std::string (&replies)[2])
    {
        for (;;) {
            const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            char request[12];
            if (client < 0) continue;
            if (::read(client, request, sizeof request) <= 0) {
                ::close(client);
                continue;
            }
            if (answered-- > 0) {
                const std::string& reply = replies[request[0] == 'l' ? 1 : 0];
                (void)!::write(client, reply.data(), reply.size());
            }
        }
    }

    // Success: protocol 11.0, no vendor, no pixmap formats, one 1024x768 screen of depth 24 without depths.
    static std::string SetupReply(bool littleEndian)
    {
        std::string reply;
        const auto put = [&](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                const int shift = 8 * (littleEndian ? i : bytes - 1 - i);
                reply.push_back(static_cast<char>((value >> shift) & 0xff));
            }
        };
        put(1, 1), put(0, 1), put(11, 2), put(0, 2), put(18, 2);                      // status, version, words after
        put(0, 4), put(0x00200000, 4), put(0x001fffff, 4), put(0, 4);                 // release, ids, motion buffer
        put(0, 2), put(65535, 2), put(1, 1), put(0, 1), put(0, 1), put(0, 1);         // vendor, request size, counts
        put(32, 1), put(32, 1), put(8, 1), put(255, 1), put(0, 4);                    // scanlines, key codes
        put(0x100, 4), put(0x20, 4), put(0xffffff, 4), put(0, 4), put(0, 4);          // root, colormap, pixels, masks
        put(1024, 2), put(768, 2), put(270, 2), put(200, 2), put(1, 2), put(1, 2);    // size, maps
        put(0x21, 4), put(0, 1), put(0, 1), put(24, 1), put(0, 1);                     // visual, depth, no depths
        return reply;
    }

    pid_t pid_ = -1;
    int number_ = 0;
};

// DISPLAY names a display no X server runs, and another process of the user's listens at its abstract
// socket and never answers: uninst asks on the terminal after a few seconds, and says the display did not
// answer.
TEST_F(UninstOnATerminal, ADisplayThatDoesNotAnswerAsksOnTheTerminal)
{
    const ListeningDisplay silent(0, ::geteuid());
    ASSERT_NE(silent.Name(), ":0");
    std::vector<std::string> env = Env(kEnglish);
    env.push_back("DISPLAY=" + silent.Name());
    const Ran refused = Launch({UNINST_PROGRAM, dir / kJournal}, env, "n\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, kQuestion);
    EXPECT_EQ(refused.err, "uninst: The display " + silent.Name() + " did not answer within two seconds: asking on this terminal.\n"
                           "uninst: Orvantel was not removed.\n");
    EXPECT_FALSE(Removed());
}

// A display that answers the check and keeps the next connection (Qt's) waiting. Another user's is not
// used at all: the programs say whose it is at once. One of this user's (or root's) is trusted, and Qt's
// start there is given up after its bound: uninst asks on the terminal, the Installer says why and ends.
// Either way within a few seconds, and nothing is removed without a yes.
TEST_F(UninstOnATerminal, ADisplayThatHoldsQtsStartIsGivenUp)
{
    struct Row {
        const char* what;
        uid_t listener;
        std::string uninstSays;
        std::string installerSays;
    };
    std::vector<Row> rows = {{"this user's", ::geteuid(), "did not let the windows start within ten seconds: asking on this terminal.",
                              "did not let the windows start within ten seconds: the setup needs a display that answers."}};
    if (::geteuid() == 0)
        rows.push_back({"another user's", 61272, ", not by you or root: asking on this terminal.",
                        ", not by you or root: the setup shows no windows there."});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each program meets a display that has answered nothing yet; the two run at once.
        const auto run = [&](std::vector<std::string> args, std::string input) {
            const ListeningDisplay listening(1, row.listener);
            std::vector<std::string> env = Env(kEnglish);
            env.push_back("DISPLAY=" + listening.Name());
            const auto began = std::chrono::steady_clock::now();
            const Ran ran = Launch(args, env, input);
            EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
            return std::pair{listening.Name(), ran};
        };
        auto uninstRun = std::async(std::launch::async, run, std::vector<std::string>{UNINST_PROGRAM, dir / kJournal}, "n\n");
        const auto [installerDisplay, installer] = run({INSTALLER_PROGRAM}, "");
        const auto [uninstDisplay, uninst] = uninstRun.get();
        EXPECT_EQ(uninst.status, 1);
        EXPECT_EQ(uninst.out, kQuestion);
        EXPECT_EQ(uninst.err.rfind("uninst: The display " + uninstDisplay, 0), 0u) << uninst.err;
        EXPECT_NE(uninst.err.find(row.uninstSays + "\nuninst: Orvantel was not removed.\n"), std::string::npos) << uninst.err;
        EXPECT_FALSE(Removed());
        EXPECT_EQ(installer.status, 1);
        EXPECT_EQ(installer.err.rfind("Installer: The display " + installerDisplay, 0), 0u) << installer.err;
        EXPECT_NE(installer.err.find(row.installerSays + "\n"), std::string::npos) << installer.err;
    }
}

// A folder in the user's state folder that the user's setups cannot look into (one of root's, left by a
// run of root's with the user's $HOME before such runs were refused). Another product's is told once,
// with what to do, and left alone; this product's own stops its uninstall, which says why with status 1
// in the user's language, never that the product is not installed. As root the folders are root's and
// uninst runs as an ordinary user of the test's own; otherwise they are the user's own, closed to it.
TEST_F(UninstOnATerminal, AFolderItCannotLookIntoIsToldNeverTakenForNothing)
{
    const bool asRoot = ::geteuid() == 0;
    const uid_t user = asRoot ? 61271 : ::geteuid();
    // The program and the folders are that user's to reach wherever the build and the test folder lie.
    const std::string program = dir / "programs/uninst";
    fs::create_directories(dir / "programs");
    fs::create_directories(dir / "home");
    fs::copy_file(UNINST_PROGRAM, program);
    if (asRoot) {
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
        ASSERT_EQ(::chown(dir.path().c_str(), user, user), 0);
    }
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"),
                                          "HOME=" + (dir / "home")};
    const auto run = [&](const char* locale) {
        std::vector<std::string> withLocale = env;
        withLocale.push_back(locale);
        return Launch({program, "--yes", dir / kJournal}, withLocale, "", user);
    };
    if (Launch({program, "--version"}, env, "", user).status != 0) GTEST_SKIP() << "the test folder is private to root";
    // Made by this process: root's, or the user's own closed to it.
    const std::vector<std::string> closed = {dir / "root/state/Orvantel/Second", dir / "root/state/Orvantel/Orvantel"};
    const auto close = [&](const std::string& folder) {
        fs::create_directories(folder);
        WriteAll(folder + "/uninst.al.pending", "what a run of root's left");
        ::chmod(folder.c_str(), asRoot ? 0700 : 0);
    };

    close(closed[0]);
    const Ran first = run(kEnglish);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(Removed());
    EXPECT_EQ(first.out.rfind("The setup of Second may have left work unfinished in " + closed[0] + ", a folder of the user ", 0), 0u)
        << first.out;
    EXPECT_NE(first.out.find("Have that folder given to you, then run the setup of Second again."), std::string::npos) << first.out;
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 1) << first.out;
    const Ran again = run(kEnglish);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "Orvantel is not installed on this computer.\n") << "told once";

    close(closed[1]);
    for (const auto& [locale, heading, why] :
         {std::tuple{kEnglish, "uninst: Orvantel could not be removed completely:\n", "this setup cannot look into"},
          std::tuple{kChinese, "uninst: Orvantel 没有完全删除：\n", "本安装程序无法查看其中的内容"}}) {
        SCOPED_TRACE(locale);
        const Ran own = run(locale);
        EXPECT_EQ(own.status, 1);
        EXPECT_EQ(own.out, "");
        EXPECT_EQ(own.err.rfind(heading, 0), 0u) << own.err;
        EXPECT_NE(own.err.find(closed[1]), std::string::npos) << own.err;
        EXPECT_NE(own.err.find(why), std::string::npos) << own.err;
    }
    for (const std::string& folder : closed) {
        ::chmod(folder.c_str(), 0700);
        EXPECT_EQ(ReadAll(folder + "/uninst.al.pending"), "what a run of root's left") << "left as it is";
    }
}

// Another product's dead run this setup cannot read (a newer setup's, one in a folder others can write,
// another user's) is left as it is, and holds no setup back: this product's uninstall removes it and
// says so with status 0, telling once, in a line, which product's run was left and what to do; an
// install goes ahead the same way.
TEST_F(UninstOnATerminal, AnotherProductsDeadRunItCannotReadIsToldAndLeftAlone)
{
    const std::string folder = dir / "root/state/Orvantel/Second";
    const std::string pending = folder + "/uninst.al.pending";
    InstallJournal valid;
    valid.Add<iInstallStruct::ActionFile>(dir / "root/opt/Second/a.txt");
    const std::string later = std::string("\x01\x00\xff\xff\x01\x00\x0f\x00", 8) + "ActionFromLater" + "\x00";
    struct Kind {
        const char* what;
        std::string bytes;
        std::function<void()> make;  // after the file is written
        std::string told;
    };
    std::vector<Kind> kinds = {
        {"a newer setup's", later, [] {}, "a newer setup may have begun it"},
        {"in a folder others can write", valid.Serialize(), [&] { ::chmod(folder.c_str(), 0777); },
         "lies in " + folder + ", which other users can change"},
    };
    if (::geteuid() == 0)
        kinds.push_back({"another user's", valid.Serialize(), [&] { (void)::chown(pending.c_str(), 65534, 65534); },
                         "belongs to the user"});
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        WriteAll(pending, kind.bytes);
        ::chmod(pending.c_str(), 0600);
        kind.make();
        const Ran ran = Run({"--yes"}, kEnglish, "");
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_TRUE(Removed());
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(ran.out.rfind("The earlier setup of Second did not end", 0), 0u) << ran.out;
        EXPECT_NE(ran.out.find(kind.told), std::string::npos) << ran.out;
        EXPECT_EQ(std::count(ran.out.begin(), ran.out.end(), '\n'), 1) << ran.out;
        EXPECT_EQ(ReadAll(pending), kind.bytes) << "left as it is";
        InstallRun again(dir, key, Payload("1.V1.0.0"), std::string("setup-again-") + kind.what);
        EXPECT_TRUE(again.Install()) << "an install goes ahead too";
        const Ran later = Run({"--yes"}, kEnglish, "");
        EXPECT_EQ(later.status, 0);
        EXPECT_EQ(later.out, "") << "told once";
        InstallRun last(dir, key, Payload("1.V1.0.0"), std::string("setup-last-") + kind.what);
        EXPECT_TRUE(last.Install());
        fs::remove_all(folder);
    }
}

// One lock for the journal's state folder, whatever home the password database gives the user (as for
// root with the user's $HOME, or a system account): while it is held uninst says another setup runs;
// where it cannot be made uninst says why; either way it ends with 1 and removes nothing.
TEST_F(UninstOnATerminal, TheLockOfTheStateFolderIsTakenOrNothingChanges)
{
    {
        const SetupLock held(SetupLock::PathForJournal(dir / kJournal));
        ASSERT_TRUE(held.Held()) << held.Failure();
        const Ran ran = Run({"--yes"}, kEnglish, "");
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.err.find("already running"), std::string::npos) << ran.err;
        EXPECT_FALSE(Removed());
    }
    const std::string lockFolder = FolderOf(SetupLock::PathForJournal(dir / kJournal));
    fs::remove_all(lockFolder);
    WriteAll(lockFolder, "not a folder");
    const Ran ran = Run({"--yes"}, kEnglish, "");
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err.rfind("uninst: Setup changes nothing: it cannot make its lock", 0), 0u) << ran.err;
    EXPECT_NE(ran.err.find(lockFolder), std::string::npos) << "names the path: " << ran.err;
    EXPECT_FALSE(Removed());
    fs::remove(lockFolder);
    EXPECT_EQ(Run({"--yes"}, kEnglish, "").status, 0);
    EXPECT_TRUE(Removed());
}

// The question is asked with the setup lock held: a second uninst meanwhile, in the same session or in
// another one of the user, says that one runs and ends with 1, and the product stays until the first is
// answered.
TEST_F(UninstOnATerminal, ASecondUninstWhileOneAsksSaysSo)
{
    const std::string fifo = dir / "answer";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The first one's input is a pipe the test answers later.
    const std::string journal = dir / kJournal;
    const std::string out = dir / "first.out";
    std::vector<std::string> env = Env(kEnglish);
    std::vector<char*> envp;
    for (std::string& variable : env) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t first = ::fork();
    if (first == 0) {
        ::dup2(::open(fifo.c_str(), O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        char* argv[] = {const_cast<char*>(UNINST_PROGRAM), const_cast<char*>(journal.c_str()), nullptr};
        ::execve(UNINST_PROGRAM, argv, envp.data());
        ::_exit(127);
    }
    const int answer = ::open(fifo.c_str(), O_WRONLY);
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (ReadAll(out) != kQuestion && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(ReadAll(out), kQuestion);

    for (const bool otherSession : {false, true}) {
        SCOPED_TRACE(otherSession ? "another session" : "the same session");
        const Ran second = Run({"--yes"}, kEnglish, "", otherSession);
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.err, "uninst: Another setup or uninstall is already running. Try again once it has ended.\n");
        EXPECT_FALSE(Removed());
    }

    (void)!::write(answer, "y\n", 2);
    ::close(answer);
    int status = -1;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Removed());
}

}  // namespace
