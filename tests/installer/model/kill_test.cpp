// An installer killed part-way in a process of its own (at every point it reports, and at moments in
// between), then the installer or the uninstaller run again: what the dead one began is undone or
// finished, and the machine is as it was.

#include "process_fixture.h"

#include <atomic>
#include <thread>

using namespace installer_test;

namespace {

// Where a dead install was killed: after which stop of the runner that stops at every change.
struct Kill {
    bool earlier;
    bool byUninstaller;
    int stop;
};

// What a run to its end left, and the changes it stopped after on the way.
struct Finished {
    std::map<std::string, std::string> tree;
    std::vector<std::string> changes;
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
        const auto runner = StartInstaller(Prepare(dir, earlier), dir, key, true);
        for (std::string change; !(change = runner->Next()).empty(); runner->Go()) finished.changes.push_back(change);
        finished.tree = PlainTree(dir);
        return finished;
    }

    // The uninstaller finishes or undoes the dead install and then leaves nothing; a later installer,
    // cancelled, leaves the machine as it was before the dead one, or as the finished install left it
    // once it stood.
    void Check(const Kill& kill, const Finished& finished)
    {
        const std::string journal = kJournal;
        TempDir dir;
        const std::string setup = Prepare(dir, kill.earlier);
        const auto before = PlainTree(dir);
        std::string change;
        bool stood = false;  // the stop where the finished journal took the running one's place passed
        {
            const auto runner = StartInstaller(setup, dir, key, true);
            for (int passed = 0; passed <= kill.stop; ++passed) {
                if (passed > 0) runner->Go();
                change = runner->Next();
                stood = stood || change == "change rename " + (dir / journal) + ".done";
            }
            runner->Kill();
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
        EXPECT_EQ(BesideTheRoot(dir), std::vector<std::string>{}) << what;
    }

    // Killed after each change worth a kill, and undone or finished by the uninstaller and by the
    // installer in turn. The kills are independent and run a few at a time.
    void KillAfterEachChange(bool earlier)
    {
        constexpr int kAtOnce = 4;
        const Finished finished = RunToEnd(earlier);
        ASSERT_FALSE(finished.changes.empty());
        std::vector<Kill> kills;
        for (const bool byUninstaller : {true, false})
            for (const int stop : KillPoints(finished.changes)) kills.push_back({earlier, byUninstaller, stop});
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int n = 0; n < kAtOnce; ++n)
            workers.emplace_back([&] {
                for (size_t at; (at = next++) < kills.size();) Check(kills[at], finished);
            });
        for (std::thread& worker : workers) worker.join();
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
                    const auto runner = StartInstaller(setup, dir, key);
                    for (size_t reached = 0; reached < point; ++reached) {
                        ASSERT_EQ(runner->Next(), points[reached]) << what;
                        runner->Go();
                    }
                    ASSERT_EQ(runner->Next(), points[point]) << what;
                    runner->Kill();
                }
                ASSERT_TRUE(fs::exists(dir / (kJournal + ".pending"))) << what;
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
// install is one of these, the end included, before and after the install stood.
TEST_F(KilledInstall, AfterAnyChangeOfAFirstInstallIsUndoneOrFinished) { KillAfterEachChange(false); }

TEST_F(KilledInstall, AfterAnyChangeOfAnUpgradeIsUndoneOrFinished) { KillAfterEachChange(true); }

// While a killed install lies dead, the user chooses other default applications and another product is
// installed. The next installer or the uninstaller takes back only what the dead install changed in
// mimeapps.list and in the registry file, and leaves the rest of both as it now is.
TEST_F(KilledInstall, RecoveryKeepsWhatOthersChangedMeanwhile)
{
    for (const bool earlier : {false, true}) {
        for (const char* point : {"finishing", "end"}) {
            for (const bool byUninstaller : {true, false}) {
                const std::string what = "earlier " + std::to_string(earlier) + ", killed at " + point +
                                         (byUninstaller ? ", uninstalled" : ", installed again");
                TempDir dir;
                const std::string list = dir / "root/config/mimeapps.list";
                const std::string hive = dir / "root/registry/HKEY_LOCAL_MACHINE.ini";
                WriteAll(list, "[Default Applications]\nx-scheme-handler/ipcccall=mine.desktop\ntext/html=web.desktop\n");
                const std::string original = ReadAll(list);
                const std::string setup = Prepare(dir, earlier);
                // The uninstaller takes the earlier installation away too.
                const std::string hiveBefore = byUninstaller ? "" : ReadAll(hive);
                const std::string listBefore = byUninstaller ? original : ReadAll(list);
                {
                    const auto runner = StartInstaller(setup, dir, key);
                    for (std::string reached; (reached = runner->Next()) != point; runner->Go())
                        ASSERT_FALSE(reached.empty()) << what;
                    runner->Kill();
                }
                WriteAll(list, WithTheUsersChoices(ReadAll(list)));
                RegistryStore machine(hive);
                AnotherProductsRecords(machine, dir);

                if (byUninstaller) {
                    EXPECT_EQ(RunUninstaller(dir), 0) << what;
                } else {
                    InstallRun again(dir, key, Payload("2.V1.0.0"), "setup3");
                    again.notify.cancelAt = 0;
                    EXPECT_FALSE(again.Install()) << what;
                }
                EXPECT_EQ(ReadAll(list), WithTheUsersChoices(listBefore)) << what;
                EXPECT_EQ(HiveValuesButLeftFolders(hive), WithAnotherProduct(dir, hiveBefore)) << what;
                EXPECT_EQ(fs::exists(dir / "root/opt/Orvantel/b.txt"), earlier && !byUninstaller) << what;
            }
        }
    }
}

// A second installer while the first runs neither rolls back nor touches the first one's journal.
TEST_F(KilledInstall, ASecondInstallerLeavesARunningOneAlone)
{
    TempDir dir;
    const std::string setup = Prepare(dir, false);
    const auto runner = StartInstaller(setup, dir, key);
    ASSERT_EQ(runner->Next(), "begin");
    runner->Go();
    ASSERT_EQ(runner->Next(), "step");
    InstallRun second(dir, key, Payload("2.V1.0.0"), "setup3");
    EXPECT_FALSE(second.Install());
    ASSERT_EQ(second.notify.errors.size(), 1u);
    EXPECT_NE(second.notify.errors[0].find("in use by another installer"), std::string::npos) << second.notify.errors[0];
    EXPECT_TRUE(fs::exists(dir / "root/opt/Orvantel/a.txt"));
    runner->Go();
    EXPECT_EQ(runner->Finish(), 0);
    EXPECT_TRUE(fs::exists(dir / kJournal));
    EXPECT_FALSE(fs::exists(dir / (kJournal + ".pending")));
    EXPECT_EQ(ReadAll(dir / "root/opt/Orvantel/a.txt"), "a 2.V1.0.0");
}

// A journal whose count names more actions than reached the disk (its last write cut short) is still
// undone as far as it goes.
TEST_F(KilledInstall, AJournalCutShortIsUndoneAsFarAsItGoes)
{
    TempDir dir;
    const std::string setup = Prepare(dir, false);
    {
        const auto runner = StartInstaller(setup, dir, key);
        for (int point = 0; point < 4; ++point) {
            ASSERT_FALSE(runner->Next().empty());
            runner->Go();
        }
        ASSERT_EQ(runner->Next(), "step");
        runner->Kill();
    }
    const std::string pending = dir / (kJournal + ".pending");
    std::string bytes = ReadAll(pending);
    ASSERT_GT(bytes.size(), 6u);
    bytes[2] = static_cast<char>(bytes[2] + 5);  // the wide count's low byte
    WriteAll(pending, bytes);
    EXPECT_NE(RunUninstaller(dir), 0);  // it says the journal was damaged
    EXPECT_EQ(Tree(dir / "root"), (std::map<std::string, std::string>{}));
}

}  // namespace
