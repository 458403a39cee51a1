// An installer killed part-way in a process of its own (at every point it reports, and at moments in
// between), then the installer or the uninstaller run again: what the dead one began is undone or
// finished, and the machine is as it was.

#include "install_fixture.h"

#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <atomic>
#include <thread>
#include <unistd.h>

using namespace installer_test;

namespace {

// The install_runner program with its stdin and stdout on pipes of the test.
class Runner {
public:
    // With atChanges it also stops after every change the install makes to the file system.
    Runner(const std::string& setup, const TempDir& dir, const TestKey& key, bool atChanges = false)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        std::string hex;
        for (const unsigned char c : key.publicKey) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        std::vector<std::string> args = {INSTALL_RUNNER, setup, dir / "root", dir / "root/opt/Orvantel", hex,
                                         std::string(ORVANTEL_INSTALLER_PACKAGES_DIR) + "/installer_en.zip"};
        if (atChanges) args.push_back("changes");
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = ::fdopen(fromChild[0], "r");
    }
    ~Runner()
    {
        if (in_ >= 0) ::close(in_);
        if (out_) std::fclose(out_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // The next point the install reached; the install waits there.
    std::string Next()
    {
        char line[4096] = {};
        if (!out_ || !std::fgets(line, sizeof line, out_)) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    void Go() { (void)!::write(in_, "\n", 1); }
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    FILE* out_ = nullptr;
};

int RunUninstaller(const TempDir& dir)
{
    // A session of its own for each (its lock beside the root): one user's setup lock would keep the
    // uninstallers that run beside each other out.
    const pid_t pid = platform::spawn(UNINST_PROGRAM, {"uninst", dir / "root/state/Orvantel/Orvantel/uninst.al"},
                                      platform::environment_with({"ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"),
                                                                  "XDG_RUNTIME_DIR=" + dir.path()}));
    int status = -1;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tree with the temporary folder's name taken out of names and contents (journals and the registry
// hold whole paths), so that the trees of two folders compare.
std::map<std::string, std::string> PlainTree(const TempDir& dir)
{
    const std::string name = fs::path(dir.path()).filename().string();
    std::map<std::string, std::string> plain;
    for (auto [path, content] : Tree(dir / "root")) {
        for (size_t at = 0; (at = content.find(name, at)) != std::string::npos;) content.replace(at, name.size(), name.size(), '#');
        plain[path] = content;
    }
    return plain;
}

// Where a dead install was killed: after which stop of the runner that stops at every change.
struct Kill {
    bool earlier;
    bool byUninstaller;
    int stop;
};

// What a run to its end left, and how many stops it made on the way.
struct Finished {
    std::map<std::string, std::string> tree;
    int stops = 0;
};

class KilledInstall : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }

    // A fresh root, with an earlier installation when asked; the setup folder of the install to kill.
    std::string Prepare(const TempDir& dir, bool earlier)
    {
        if (earlier) {
            InstallRun first(dir, key, Payload("1.V1.0.0", "<File Name=\"old.txt\"/>"), "setup1");
            EXPECT_TRUE(first.Install());
        }
        return MakeSetup(dir, key, Payload("2.V1.0.0"), "setup2");
    }

    Finished RunToEnd(bool earlier)
    {
        TempDir dir;
        Finished finished;
        Runner runner(Prepare(dir, earlier), dir, key, true);
        for (; !runner.Next().empty(); ++finished.stops) runner.Go();
        finished.tree = PlainTree(dir);
        return finished;
    }

    // The uninstaller finishes or undoes the dead install and then leaves nothing; a later installer,
    // cancelled, leaves the machine as it was before the dead one, or as the finished install left it
    // once it stood.
    void Check(const Kill& kill, const Finished& finished)
    {
        const std::string journal = "root/state/Orvantel/Orvantel/uninst.al";
        TempDir dir;
        const std::string setup = Prepare(dir, kill.earlier);
        const auto before = PlainTree(dir);
        std::string change;
        bool stood = false;  // the stop where the finished journal took the running one's place passed
        {
            Runner runner(setup, dir, key, true);
            for (int passed = 0; passed <= kill.stop; ++passed) {
                if (passed > 0) runner.Go();
                change = runner.Next();
                stood = stood || change == "change rename " + (dir / journal) + ".done";
            }
            runner.Kill();
        }
        const std::string what = "earlier " + std::to_string(kill.earlier) + ", killed after stop " +
                                 std::to_string(kill.stop) + " (" + change + ")" +
                                 (kill.byUninstaller ? ", uninstalled" : ", installed again");
        ASSERT_FALSE(change.empty()) << what;
        if (kill.byUninstaller) {
            // Before its journal's first word there is nothing to uninstall, and it says so.
            std::error_code none;
            const auto pendingSize = fs::file_size(dir / (journal + ".pending"), none);
            const bool journaled = fs::exists(dir / journal) || (!none && pendingSize > 0);
            const int status = RunUninstaller(dir);
            if (journaled) {
                EXPECT_EQ(status, 0) << what;
            }
            EXPECT_EQ(Tree(dir / "root"), (std::map<std::string, std::string>{})) << what;
        } else {
            InstallRun again(dir, key, Payload("2.V1.0.0"), "setup3");
            again.notify.cancelAt = 0;
            EXPECT_FALSE(again.Install()) << what;
            EXPECT_EQ(PlainTree(dir), stood ? finished.tree : before) << what;
        }
    }

    TestKey key;
};

// Every point the install reports: before the first copy, after each of the five copies, before the
// finishing steps and before the journal's end. Killed there, the install is undone by the next
// installer (which is then cancelled) or by the uninstaller (which then removes the earlier product).
TEST_F(KilledInstall, IsUndoneByTheNextInstallerOrTheUninstaller)
{
    const std::vector<std::string> points = {"begin", "step", "step", "step", "step", "step", "finishing", "end"};
    for (const bool earlier : {false, true}) {
        for (size_t point = 0; point < points.size(); ++point) {
            for (const bool byUninstaller : {false, true}) {
                const std::string what = "earlier " + std::to_string(earlier) + ", killed at " + std::to_string(point) +
                                         (byUninstaller ? ", uninstalled" : ", installed again");
                TempDir dir;
                const std::string setup = Prepare(dir, earlier);
                const auto before = Tree(dir / "root");
                {
                    Runner runner(setup, dir, key);
                    for (size_t reached = 0; reached < point; ++reached) {
                        ASSERT_EQ(runner.Next(), points[reached]) << what;
                        runner.Go();
                    }
                    ASSERT_EQ(runner.Next(), points[point]) << what;
                    runner.Kill();
                }
                ASSERT_TRUE(fs::exists(dir / "root/state/Orvantel/Orvantel/uninst.al.pending")) << what;
                if (byUninstaller) {
                    EXPECT_EQ(RunUninstaller(dir), 0) << what;
                    EXPECT_EQ(Tree(dir / "root"), (std::map<std::string, std::string>{})) << what;
                } else {
                    InstallRun again(dir, key, Payload("2.V1.0.0"), "setup3");
                    again.notify.cancelAt = 0;
                    EXPECT_FALSE(again.Install()) << what;
                    EXPECT_EQ(Tree(dir / "root"), before) << what;
                }
            }
        }
    }
}

// Stopped after each change the install makes to the file system and killed there: any moment of the
// install is one of these, the end included, before and after the install stood. The kills are
// independent and run a few at a time.
TEST_F(KilledInstall, AfterAnyChangeIsUndoneOrFinished)
{
    constexpr int kAtOnce = 4;
    for (const bool earlier : {false, true}) {
        const Finished finished = RunToEnd(earlier);
        ASSERT_GT(finished.stops, 0);
        std::vector<Kill> kills;
        for (const bool byUninstaller : {true, false})
            for (int stop = 0; stop < finished.stops; ++stop) kills.push_back({earlier, byUninstaller, stop});
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int n = 0; n < kAtOnce; ++n)
            workers.emplace_back([&] {
                for (size_t at; (at = next++) < kills.size();) Check(kills[at], finished);
            });
        for (std::thread& worker : workers) worker.join();
    }
}

// A second installer while the first runs neither rolls back nor touches the first one's journal.
TEST_F(KilledInstall, ASecondInstallerLeavesARunningOneAlone)
{
    TempDir dir;
    const std::string setup = Prepare(dir, false);
    Runner runner(setup, dir, key);
    ASSERT_EQ(runner.Next(), "begin");
    runner.Go();
    ASSERT_EQ(runner.Next(), "step");
    InstallRun second(dir, key, Payload("2.V1.0.0"), "setup3");
    EXPECT_FALSE(second.Install());
    ASSERT_EQ(second.notify.errors.size(), 1u);
    EXPECT_NE(second.notify.errors[0].find("in use by another installer"), std::string::npos) << second.notify.errors[0];
    EXPECT_TRUE(fs::exists(dir / "root/opt/Orvantel/a.txt"));
    std::string line;
    do {
        runner.Go();
        line = runner.Next();
    } while (!line.empty());
    EXPECT_TRUE(fs::exists(dir / "root/state/Orvantel/Orvantel/uninst.al"));
    EXPECT_FALSE(fs::exists(dir / "root/state/Orvantel/Orvantel/uninst.al.pending"));
    EXPECT_EQ(ReadAll(dir / "root/opt/Orvantel/a.txt"), "a 2.V1.0.0");
}

// A journal whose count names more actions than reached the disk (its last write cut short) is still
// undone as far as it goes.
TEST_F(KilledInstall, AJournalCutShortIsUndoneAsFarAsItGoes)
{
    TempDir dir;
    const std::string setup = Prepare(dir, false);
    {
        Runner runner(setup, dir, key);
        for (int point = 0; point < 4; ++point) {
            ASSERT_FALSE(runner.Next().empty());
            runner.Go();
        }
        ASSERT_EQ(runner.Next(), "step");
        runner.Kill();
    }
    const std::string pending = dir / "root/state/Orvantel/Orvantel/uninst.al.pending";
    std::string bytes = ReadAll(pending);
    ASSERT_GT(bytes.size(), 6u);
    bytes[2] = static_cast<char>(bytes[2] + 5);  // the wide count's low byte
    WriteAll(pending, bytes);
    EXPECT_NE(RunUninstaller(dir), 0);  // it says the journal was damaged
    EXPECT_EQ(Tree(dir / "root"), (std::map<std::string, std::string>{}));
}

}  // namespace
