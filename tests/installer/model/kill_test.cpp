// An installer killed part-way in a process of its own (at every point it reports, and at moments in
// between), then the installer or the uninstaller run again: what the dead one began is undone or
// finished, and the machine is as it was.

#include "install_fixture.h"

#include "platform/process.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace installer_test;

namespace {

// The install_runner program with its stdin and stdout on pipes of the test.
class Runner {
public:
    Runner(const std::string& setup, const TempDir& dir, const TestKey& key)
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
        const std::vector<std::string> args = {INSTALL_RUNNER, setup, dir / "root", dir / "root/opt/Orvantel", hex,
                                               std::string(ORVANTEL_INSTALLER_PACKAGES_DIR) + "/installer_en.zip"};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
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
        char line[256] = {};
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
    const pid_t pid = platform::spawn(UNINST_PROGRAM, {"uninst", dir / "root/state/Orvantel/Orvantel/uninst.al"},
                                      platform::environment_with({"ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry")}));
    int status = -1;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// Killed at moments between the points, the end included (before or after the install stood): the
// uninstaller finishes or undoes it and then leaves nothing.
TEST_F(KilledInstall, AtAnyMomentLeavesNothingAfterTheUninstaller)
{
    const int delays[] = {0, 500, 2000};  // microseconds after a point was passed
    for (const bool earlier : {false, true}) {
        for (const int point : {0, 5, 6, 7}) {  // copying, finishing, ending
            for (const int delay : delays) {
                const std::string what = "earlier " + std::to_string(earlier) + ", after point " + std::to_string(point) +
                                         " by " + std::to_string(delay) + " us";
                TempDir dir;
                const std::string setup = Prepare(dir, earlier);
                {
                    Runner runner(setup, dir, key);
                    for (int reached = 0; reached <= point; ++reached) {
                        ASSERT_FALSE(runner.Next().empty()) << what;
                        runner.Go();
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(delay));
                    runner.Kill();
                }
                EXPECT_EQ(RunUninstaller(dir), 0) << what;
                EXPECT_EQ(Tree(dir / "root"), (std::map<std::string, std::string>{})) << what;
            }
        }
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
