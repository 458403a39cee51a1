// An uninstaller killed after any change it makes, then the uninstaller or the installer run again: what
// the dead one began is finished, nothing of the product is left, and what is the user's or another
// product's stays.

#include "process_fixture.h"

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

}  // namespace
