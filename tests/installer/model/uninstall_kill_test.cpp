// An uninstaller killed after any change it makes, then the uninstaller or the installer run again: what
// the dead one began is finished, nothing of the product is left, and what is the user's or another
// product's stays. The installed uninstaller started as its menu entry starts it finishes what it began
// itself.

#include "process_fixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace installer_test;

namespace {

const std::string kUsersList = "[Default Applications]\nx-scheme-handler/ipcccall=mine.desktop\n";

// What an uninstall that ran to its end left, and the changes it stopped after on the way.
struct Finished {
    std::map<std::string, std::string> tree;
    std::vector<std::string> changes;
};

class KilledUninstall : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }

    // The product installed, and beside it the user's default handler, a file of the user's in the
    // product's folder, and another product's records (which count the shared uninstaller too).
    void Prepare(const TempDir& dir)
    {
        WriteAll(dir / "root/config/mimeapps.list", kUsersList);
        InstallRun run(dir, key, Payload("1.V1.0.0"), "setup1");
        ASSERT_TRUE(run.Install());
        WriteAll(dir / "root/opt/Orvantel/notes.txt", "the user's");
        RegistryStore machine(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");
        AnotherProductsRecords(machine, dir);
    }

    Finished RunToEnd()
    {
        TempDir dir;
        Prepare(dir);
        Finished finished;
        const auto runner = StartUninstaller(dir, true);
        for (std::string change; !(change = runner->Next()).empty(); runner->Go()) finished.changes.push_back(change);
        finished.tree = PlainTree(dir);
        return finished;
    }

    // The uninstaller finishes what the dead one began; the installer does too, and then leaves the
    // machine as it finds it (cancelled), or, when the dead one had not begun, finds the product there.
    void Check(int stop, bool byUninstaller, const Finished& finished)
    {
        TempDir dir;
        Prepare(dir);
        const auto installed = PlainTree(dir);
        std::string change;
        bool begun = false;  // the stop where the product's journal gave way to the uninstall's passed
        {
            const auto runner = StartUninstaller(dir, true);
            for (int passed = 0; passed <= stop; ++passed) {
                if (passed > 0) runner->Go();
                change = runner->Next();
                begun = begun || change == "change unlink " + (dir / kJournal);
            }
            runner->Kill();
        }
        const std::string what = "killed after stop " + std::to_string(stop) + " (" + change + ")" +
                                 (byUninstaller ? ", uninstalled again" : ", installed");
        ASSERT_FALSE(change.empty()) << what;
        if (byUninstaller) {
            // Killed after its last change, it left nothing to do, and a second one says so.
            const bool done = PlainTree(dir) == finished.tree;
            const int status = RunUninstaller(dir);
            if (!done) {
                EXPECT_EQ(status, 0) << what;
            }
        } else {
            InstallRun again(dir, key, Payload("2.V1.0.0"), "setup2");
            again.notify.cancelAt = 0;
            EXPECT_FALSE(again.Install()) << what;
        }
        EXPECT_EQ(PlainTree(dir), byUninstaller || begun ? finished.tree : installed) << what;
        EXPECT_EQ(BesideTheRoot(dir), std::vector<std::string>{}) << what;
    }

    TestKey key;
};

TEST_F(KilledUninstall, AfterAnyChangeIsFinishedByTheNextUninstallerOrInstaller)
{
    const Finished finished = RunToEnd();
    ASSERT_FALSE(finished.changes.empty());
    // The uninstall that ran through left the user's and the other product's things, and nothing else.
    const auto& tree = finished.tree;
    EXPECT_EQ(tree.at("config/mimeapps.list"), kUsersList);
    EXPECT_EQ(tree.at("opt/Orvantel/notes.txt"), "the user's");
    EXPECT_EQ(tree.count("state/Orvantel/uninst001/uninst"), 1u);  // the other product counts it
    for (const char* gone : {"opt/Orvantel/a.txt", "opt/Orvantel/bin", "state/Orvantel/Orvantel", "state/Orvantel/path.xml",
                             "applications/orvantel-ipcccall.desktop", "units", "Desktop"})
        EXPECT_EQ(tree.count(gone), 0u) << gone;
    const std::string hive = tree.at("registry/HKEY_LOCAL_MACHINE.ini");
    EXPECT_EQ(hive.find("orvantel\\Orvantel\\"), std::string::npos) << hive;
    EXPECT_NE(hive.find("orvantel\\Other\\path="), std::string::npos) << hive;
    EXPECT_NE(hive.find("orvantel\\common\\uninst\\reference=1\n"), std::string::npos) << hive;

    constexpr int kAtOnce = 4;
    std::vector<std::pair<int, bool>> kills;
    for (const bool byUninstaller : {true, false})
        for (const int stop : KillPoints(finished.changes)) kills.emplace_back(stop, byUninstaller);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int n = 0; n < kAtOnce; ++n)
        workers.emplace_back([&] {
            for (size_t at; (at = next++) < kills.size();) Check(kills[at].first, kills[at].second, finished);
        });
    for (std::thread& worker : workers) worker.join();
}

// The command of a launcher's Exec line as a desktop reads it: the key's escapes first, then the
// quoted arguments with their own.
std::vector<std::string> ExecCommand(const std::string& launcher)
{
    const std::string text = ReadAll(launcher);
    const size_t at = text.find("\nExec=");
    if (at == std::string::npos) return {};
    const std::string escaped = text.substr(at + 6, text.find('\n', at + 6) - at - 6);
    std::string line;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size()) {
            const char c = escaped[++i];
            line += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            line += escaped[i];
        }
    }
    std::vector<std::string> command;
    std::string argument;
    bool quoted = false;
    bool started = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\' && i + 1 < line.size()) {
            argument += line[++i];
        } else if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            argument += line[++i];
        } else if (c == ' ' && !quoted) {
            if (started) command.push_back(argument);
            argument.clear();
            started = false;
        } else {
            argument += c;
            started = true;
        }
    }
    if (started) command.push_back(argument);
    return command;
}

// The product alone, installed with the real uninstaller as its own, removed by the command of its
// menu entry: killed after each change, that same command run again finishes the job.
class UninstallFromTheMenu : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }

    // Installed beside the user's default handler; the menu entry's command, with "--yes" after the
    // program (it asks first: a person answers it, a test cannot).
    std::vector<std::string> Prepare(const TempDir& dir)
    {
        WriteAll(dir / "root/config/mimeapps.list", kUsersList);
        std::vector<ZipEntry> payload = Payload("1.V1.0.0");
        for (ZipEntry& entry : payload)
            if (entry.name == "uninst") entry.data = ReadAll(UNINST_PROGRAM);
        InstallRun run(dir, key, payload, "setup1");
        EXPECT_TRUE(run.Install());
        std::vector<std::string> command;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "root/applications")) {
            const std::vector<std::string> exec = ExecCommand(entry.path().string());
            if (!exec.empty() && fs::path(exec[0]).filename() == "uninst") command = exec;
        }
        EXPECT_EQ(command.size(), 2u);
        if (!command.empty()) command.insert(command.begin() + 1, "--yes");
        return command;
    }

    // As a person's session starts it, without a display: the root's registry file and session.
    std::vector<std::string> Environment(const TempDir& dir, bool atChanges)
    {
        const std::string session = dir / kSession;
        fs::create_directories(session);
        fs::permissions(session, fs::perms::owner_all);
        std::vector<std::string> environment = StoppedAtChanges(
            atChanges, {"ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"), "XDG_RUNTIME_DIR=" + session});
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [](const std::string& variable) {
                                             return variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0;
                                         }),
                          environment.end());
        return environment;
    }

    TestKey key;
};

TEST_F(UninstallFromTheMenu, KilledAfterAnyChangeTheSameCommandFinishesTheJob)
{
    std::vector<std::string> changes;
    std::map<std::string, std::string> before;
    {
        TempDir dir;
        WriteAll(dir / "root/config/mimeapps.list", kUsersList);
        before = PlainTree(dir);
        const std::vector<std::string> command = Prepare(dir);
        ASSERT_FALSE(command.empty());
        Runner uninstall(command, Environment(dir, true));
        for (std::string change; !(change = uninstall.Next()).empty(); uninstall.Go()) changes.push_back(change);
        // Nothing of the product is left, and the user's default handler is theirs again.
        ASSERT_EQ(PlainTree(dir), before);
    }
    std::vector<int> kills = KillPoints(changes);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int n = 0; n < 4; ++n)
        workers.emplace_back([&] {
            for (size_t at; (at = next++) < kills.size();) {
                const int stop = kills[at];
                TempDir dir;
                const std::vector<std::string> command = Prepare(dir);
                std::string change;
                {
                    Runner uninstall(command, Environment(dir, true));
                    for (int passed = 0; passed <= stop; ++passed) {
                        if (passed > 0) uninstall.Go();
                        change = uninstall.Next();
                    }
                    uninstall.Kill();
                }
                const std::string what = "killed after stop " + std::to_string(stop) + " (" + change + ")";
                ASSERT_FALSE(command.empty()) << what;
                if (fs::exists(command[0])) {
                    Runner(command, Environment(dir, false)).Finish();
                } else {
                    // Past the uninstaller's own removal nothing is left but empty folders and the
                    // uninstall's to-do in the state folder, which the next installer finishes.
                    for (const auto& [path, content] : PlainTree(dir))
                        EXPECT_TRUE(content == "<dir>" || path.rfind("state", 0) == 0 || before.count(path)) << what << ": " << path;
                    InstallRun again(dir, key, Payload("2.V1.0.0"), "setup2");
                    again.notify.cancelAt = 0;
                    EXPECT_FALSE(again.Install()) << what;
                }
                EXPECT_EQ(PlainTree(dir), before) << what;
                EXPECT_EQ(BesideTheRoot(dir), std::vector<std::string>{}) << what;
            }
        });
    for (std::thread& worker : workers) worker.join();
}

}  // namespace
