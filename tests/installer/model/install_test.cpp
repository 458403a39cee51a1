// Installs into a temporary root: the steps and texts, the machine entries, uninstalling, upgrading,
// and rolling back a failure or cancel at every step.

#include "install_fixture.h"

#include "platform/process.h"

#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace installer_test;
using namespace iInstallStruct;

namespace {

// The uninstaller program on a journal of the temporary root; its exit status.
int Uninstall(const TempDir& dir, const std::string& journal)
{
    // A session of its own: the setup lock of one user keeps the tests that run beside it out.
    static const TempDir session;
    const pid_t pid = platform::spawn(UNINST_PROGRAM, {"uninst", "--yes", journal},
                                      platform::environment_with({"ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"),
                                                                  "XDG_RUNTIME_DIR=" + session.path()}));
    int status = -1;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }
    TempDir dir;
    TestKey key;
    std::string Target(const std::string& name) const { return dir / ("root/opt/Orvantel/" + name); }
};

TEST_F(InstallTest, CountsStepsAndReportsEachCopy)
{
    InstallRun run(dir, key, Payload("1.V1.0.0"), "setup");
    ASSERT_TRUE(run.Install());
    // Two files, one component, one file of the bin folder (not bin2's), and the uninstaller.
    EXPECT_EQ(run.notify.total, 5);
    EXPECT_EQ(run.notify.steps, 5);
    EXPECT_TRUE(run.notify.finishing);
    EXPECT_EQ(run.notify.ends, std::vector<bool>{true});
    ASSERT_FALSE(run.notify.statuses.empty());
    EXPECT_EQ(run.notify.statuses.front(), "Copying  'a.txt'  to  '" + Target("a.txt") + "'");
    EXPECT_EQ(run.notify.statuses[3], "Installing  'run'  to  '" + Target("bin/x/run") + "'");
    EXPECT_EQ(run.notify.descriptions, std::vector<std::string>{"The first file"});
    EXPECT_TRUE(run.notify.problems.empty());
    EXPECT_FALSE(fs::exists(Target("bin2")));
}

TEST_F(InstallTest, LeavesTheProductsEntriesAndUninstallsToNothing)
{
    InstallRun run(dir, key, Payload("1.V1.0.0"), "setup");
    const std::string list = dir / "root/config/mimeapps.list";
    WriteAll(list, "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/ipcccall=other.desktop\n");
    const auto setupOnly = Tree(dir.path());
    ASSERT_TRUE(run.Install());

    EXPECT_EQ(ReadAll(Target("a.txt")), "a 1.V1.0.0");
    EXPECT_EQ(ReadAll(Target("bin/x/run")), "#!/bin/sh\necho 1.V1.0.0\n");
    EXPECT_EQ(fs::status(Target("bin/x/run")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    RegistryStore machine(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");
    EXPECT_EQ(machine.GetString("SOFTWARE\\orvantel\\Orvantel", "path"), dir / "root/opt/Orvantel");
    EXPECT_EQ(machine.GetString("SOFTWARE\\orvantel\\Orvantel", "version"), "1.V1.0.0");
    const std::string journal = dir / "root/state/Orvantel/Orvantel/uninst.al";
    EXPECT_EQ(machine.GetString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvantel", "UninstallString"),
              "\"" + (dir / "root/state/Orvantel/uninst001/uninst") + "\" \"" + journal + "\"");
    EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\ipcccall\\shell\\open\\command", ""),
              "\"" + Target("Tambra_Client") + "\" \"%1\"");
    EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\MIME\\Database\\Content Type\\application/x-ipcccall", "Extension"),
              ".ipcccall");
    const std::string handler = ReadAll(dir / "root/applications/orvantel-ipcccall.desktop");
    EXPECT_NE(handler.find("Exec=\"" + Target("Tambra_Client") + "\" %u\n"), std::string::npos);
    EXPECT_NE(handler.find("MimeType=x-scheme-handler/ipcccall;"), std::string::npos);
    EXPECT_EQ(ReadAll(list), "[Default Applications]\ntext/html=browser.desktop\n"
                             "x-scheme-handler/ipcccall=orvantel-ipcccall.desktop\n");
    EXPECT_NE(ReadAll(dir / "root/applications/Orvantel/Client.desktop").find("Path=" + Target("bin/x")), std::string::npos);
    EXPECT_NE(ReadAll(dir / "root/applications/Orvantel/Uninstall Orvantel.desktop").find(journal), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "root/Desktop/Client.desktop"));
    EXPECT_NE(ReadAll(dir / "root/units/orvantel-test.service").find("ExecStart=\"" + Target("bin/x/run") + "\""),
              std::string::npos);
    EXPECT_NE(ReadAll(dir / "root/state/Orvantel/path.xml").find("<p name=\"main\">" + Target("") + "</p>\r\n"),
              std::string::npos);
    EXPECT_EQ(machine.GetDword("SOFTWARE\\orvantel\\common\\lib.so", "reference"), 1u);
    for (const auto& [path, content] : Tree(dir / "root")) {
        EXPECT_EQ(path.find(".orvantel-old"), std::string::npos) << path;
        EXPECT_EQ(path.find(".pending"), std::string::npos) << path;
    }

    InstallJournal saved;
    std::string error;
    ASSERT_TRUE(saved.Load(journal, error)) << error;
    const auto& last = dynamic_cast<const ActionFile&>(*saved.Actions().back());
    EXPECT_EQ(last.path, journal);
    for (const auto& action : saved.Actions()) {
        EXPECT_EQ(dynamic_cast<const ActionBackup*>(action.get()), nullptr);
        EXPECT_EQ(dynamic_cast<const ActionRegistryValue*>(action.get()), nullptr);
    }

    // The uninstaller program undoes it all, its own copy, the units, the folder list and the registry
    // file included; the earlier default handler comes back.
    EXPECT_EQ(Uninstall(dir, journal), 0);
    EXPECT_EQ(Tree(dir.path()), setupOnly);
}

// The installed desktop becomes the default handler of ipcccall links in the user's mimeapps.list;
// uninstalling puts back what was there: the earlier handler, or no line, or no file.
TEST_F(InstallTest, MakesTheDesktopTheDefaultLinkHandlerUntilUninstalled)
{
    const std::string ours = "x-scheme-handler/ipcccall=orvantel-ipcccall.desktop\n";
    const std::string added = "[Added Associations]\ntext/plain=editor.desktop\n";
    const struct {
        const char* what;
        std::optional<std::string> before;
        std::string installed;
    } cases[] = {
        {"no list", std::nullopt, "[Default Applications]\n" + ours},
        {"another handler", "[Default Applications]\nx-scheme-handler/ipcccall=other.desktop\ntext/html=web.desktop\n",
         "[Default Applications]\n" + ours + "text/html=web.desktop\n"},
        {"other groups only", added, added + "\n[Default Applications]\n" + ours},
        {"defaults without it", "[Default Applications]\ntext/html=web.desktop\n\n" + added,
         "[Default Applications]\ntext/html=web.desktop\n" + ours + "\n" + added},
    };
    for (const auto& c : cases) {
        TempDir here;
        const std::string list = here / "root/config/mimeapps.list";
        if (c.before) WriteAll(list, *c.before);
        InstallRun run(here, key, Payload("1.V1.0.0"), "setup");
        ASSERT_TRUE(run.Install()) << c.what;
        EXPECT_EQ(ReadAll(list), c.installed) << c.what;
        EXPECT_EQ(Uninstall(here, here / "root/state/Orvantel/Orvantel/uninst.al"), 0) << c.what;
        if (c.before)
            EXPECT_EQ(ReadAll(list), *c.before) << c.what;
        else
            EXPECT_FALSE(fs::exists(here / "root/config")) << c.what;
    }
}

// An upgrade still knows the handler the first install replaced; a handler the user chose after the
// install stays when it is uninstalled.
TEST_F(InstallTest, TheEarlierHandlerSurvivesAnUpgradeAndALaterChoiceStays)
{
    const std::string list = dir / "root/config/mimeapps.list";
    const std::string other = "[Default Applications]\nx-scheme-handler/ipcccall=other.desktop\n";
    const std::string journal = dir / "root/state/Orvantel/Orvantel/uninst.al";
    WriteAll(list, other);
    InstallRun first(dir, key, Payload("1.V1.0.0"), "setup1");
    ASSERT_TRUE(first.Install());
    InstallRun second(dir, key, Payload("2.V1.0.0"), "setup2");
    ASSERT_TRUE(second.Install());
    EXPECT_EQ(Uninstall(dir, journal), 0);
    EXPECT_EQ(ReadAll(list), other);

    InstallRun third(dir, key, Payload("3.V1.0.0"), "setup3");
    ASSERT_TRUE(third.Install());
    const std::string chosen = "[Default Applications]\nx-scheme-handler/ipcccall=mine.desktop\n";
    WriteAll(list, chosen);
    EXPECT_EQ(Uninstall(dir, journal), 0);
    EXPECT_EQ(ReadAll(list), chosen);
}

// Over the older product, whose handler of ipcccall links is ours already: the user's own handler that
// it replaced comes back when the new product is uninstalled, and nothing of either is left.
TEST_F(InstallTest, TheHandlerTheOlderProductReplacedComesBackOnUninstall)
{
    const std::string mine = "[Default Applications]\nx-scheme-handler/ipcccall=mine.desktop\n";
    WriteAll(dir / "root/config/mimeapps.list", mine);
    const auto before = Tree(dir / "root");
    InstallRun older(dir, key, Payload("1.V1.0.0", "", "Brenmoor"), "setup1", "root/opt/Brenmoor");
    ASSERT_TRUE(older.Install());
    InstallRun product(dir, key, Payload("2.V1.0.0"), "setup2");
    ASSERT_TRUE(product.Install());
    EXPECT_FALSE(fs::exists(dir / "root/state/Orvantel/Brenmoor/uninst.al"));  // the older product is taken off
    EXPECT_EQ(Uninstall(dir, dir / "root/state/Orvantel/Orvantel/uninst.al"), 0);
    EXPECT_EQ(ReadAll(dir / "root/config/mimeapps.list"), mine);
    EXPECT_EQ(Tree(dir / "root"), before);
}

// While an error question waits, or before the journal's end is made, the user chooses other default
// applications and another product is installed; the rollback that follows takes back only what the
// install changed in mimeapps.list and in the registry file.
TEST_F(InstallTest, ARollbackKeepsWhatOthersChangedMeanwhile)
{
    for (const bool earlier : {false, true}) {
        for (const bool atTheEnd : {false, true}) {
            const std::string what = std::string("earlier ") + (earlier ? "yes" : "no") + (atTheEnd ? ", at the end" : ", at a question");
            TempDir here;
            const std::string list = here / "root/config/mimeapps.list";
            const std::string hive = here / "root/registry/HKEY_LOCAL_MACHINE.ini";
            WriteAll(list, "[Default Applications]\nx-scheme-handler/ipcccall=mine.desktop\ntext/html=web.desktop\n");
            if (earlier) {
                InstallRun first(here, key, Payload("1.V1.0.0"), "setup1");
                ASSERT_TRUE(first.Install()) << what;
            }
            const std::string listBefore = ReadAll(list);
            const std::string hiveBefore = ReadAll(hive);
            // The journal's end, or the link handler's step, cannot write its file: a question, then Abort.
            const std::string blocked = atTheEnd ? "root/state/Orvantel/Orvantel/uninst.al.orvantel-new"
                                                 : "root/applications/orvantel-ipcccall.desktop.orvantel-new";
            fs::create_directories(here / blocked);
            InstallRun second(here, key, Payload("2.V1.0.0"), "setup2");
            second.notify.meanwhile = [&] {
                WriteAll(list, WithTheUsersChoices(ReadAll(list)));
                RegistryStore machine(hive);
                AnotherProductsRecords(machine, here);
            };
            EXPECT_FALSE(second.Install()) << what;
            EXPECT_EQ(second.notify.errors.size(), atTheEnd ? 0u : 1u) << what;
            EXPECT_EQ(ReadAll(list), WithTheUsersChoices(listBefore)) << what;
            EXPECT_EQ(HiveValuesButLeftFolders(hive), WithAnotherProduct(here, hiveBefore)) << what;
            EXPECT_EQ(ReadAll(here / "root/opt/Orvantel/a.txt"), earlier ? "a 1.V1.0.0" : "") << what;
        }
    }
}

// A folder the install did not make is never taken away, nor its mode changed: here the empty folder
// all the install's folders go into, as an empty home folder would be.
TEST_F(InstallTest, AnEmptyFolderThatWasThereStaysAsItWas)
{
    for (const bool rolledBack : {false, true}) {
        TempDir here;
        const std::string root = here / "root";
        fs::create_directories(root);
        ::chmod(root.c_str(), 0751);
        const auto mode = [&] {
            struct stat st {};
            return ::stat(root.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
        };
        InstallRun run(here, key, Payload("1.V1.0.0"), "setup");
        if (rolledBack) run.notify.cancelAt = 2;
        EXPECT_EQ(run.Install(), !rolledBack) << rolledBack;
        EXPECT_EQ(mode(), 0751u) << rolledBack;
        if (!rolledBack) {
            EXPECT_EQ(Uninstall(here, here / "root/state/Orvantel/Orvantel/uninst.al"), 0);
        }
        EXPECT_TRUE(fs::is_directory(root)) << rolledBack;
        EXPECT_EQ(Tree(root), (std::map<std::string, std::string>{})) << rolledBack;
        EXPECT_EQ(mode(), 0751u) << rolledBack;
    }
}

// The running journal of an earlier installer, which set the whole registry file aside, is still rolled
// back by it: by the uninstaller here.
TEST_F(InstallTest, AnEarlierInstallersRunningJournalIsStillRolledBack)
{
    const std::string hive = dir / "root/registry/HKEY_LOCAL_MACHINE.ini";
    const std::string state = dir / "root/state/Orvantel/Orvantel";
    RegistryStore machine(hive);
    ASSERT_TRUE(machine.SetString("SOFTWARE\\orvantel\\Other", "path", "/opt/Other"));
    const std::string before = ReadAll(hive);
    WriteAll(hive + ".orvantel-old", before);
    ASSERT_TRUE(machine.SetString("SOFTWARE\\orvantel\\Orvantel", "path", Target("")));
    WriteAll(Target("a.txt"), "a");
    fs::create_directories(state);
    ::chmod(state.c_str(), 0700);
    InstallJournal running;
    running.Add<ActionBackup>(hive, hive + ".orvantel-old");
    running.Add<ActionRegister>("SOFTWARE\\orvantel", "Orvantel");
    running.Add<ActionFile>(Target("a.txt"));
    std::string error;
    ASSERT_TRUE(running.Save(state + "/uninst.al.pending", error)) << error;

    EXPECT_EQ(Uninstall(dir, state + "/uninst.al"), 0);
    EXPECT_EQ(ReadAll(hive), before);
    EXPECT_FALSE(fs::exists(hive + ".orvantel-old"));
    EXPECT_FALSE(fs::exists(Target("a.txt")));
    EXPECT_FALSE(fs::exists(state + "/uninst.al.pending"));
}

// A rollback killed while it took back a value left the note of that undo above the value's own action:
// the next run takes the undo's note back, then the value's action still takes the install's value away,
// whether the killed undo had changed the value or not.
TEST_F(InstallTest, ARollbackKilledWhileItTookBackAValueIsFinished)
{
    const std::string hive = dir / "root/registry/HKEY_LOCAL_MACHINE.ini";
    const std::string state = dir / "root/state/Orvantel/Orvantel";
    const std::string key = "SOFTWARE\\orvantel\\Orvantel";
    for (const bool changed : {false, true}) {
        RegistryStore machine(hive);
        ASSERT_TRUE(machine.SetString("SOFTWARE\\orvantel\\Other", "path", "/opt/Other"));
        if (changed) {
            ASSERT_TRUE(machine.DeleteValue(key, "path"));
        } else {
            ASSERT_TRUE(machine.SetString(key, "path", Target("")));
        }
        fs::create_directories(state);
        ::chmod(state.c_str(), 0700);
        InstallJournal running;
        const auto note = [&](ActionRegistryValue::Value origin, ActionRegistryValue::Value written, uint32_t status) {
            auto value = std::make_unique<ActionRegistryValue>(key, "path", origin, origin, written);
            value->status = status;
            running.Append(std::move(value));
        };
        note(std::nullopt, Target(""), ActionRegistryValue::kMade);
        note(Target(""), std::nullopt, ActionRegistryValue::kOfAnUndo);
        std::string error;
        ASSERT_TRUE(running.Save(state + "/uninst.al.pending", error)) << error;

        EXPECT_EQ(Uninstall(dir, state + "/uninst.al"), 0) << changed;
        EXPECT_EQ(machine.GetString(key, "path"), std::nullopt) << changed;
        EXPECT_EQ(machine.GetString("SOFTWARE\\orvantel\\Other", "path"), "/opt/Other") << changed;
        EXPECT_FALSE(fs::exists(state + "/uninst.al.pending")) << changed;
    }
}

TEST_F(InstallTest, UpgradesOverAnEarlierInstallAndRemovesWhatItNoLongerHas)
{
    InstallRun first(dir, key, Payload("1.V1.0.0", "<File Name=\"old.txt\"/>"), "setup1");
    ASSERT_TRUE(first.Install()) << (first.notify.errors.empty() ? "" : first.notify.errors[0]);
    ASSERT_TRUE(fs::exists(Target("old.txt")));

    InstallRun second(dir, key, Payload("2.V1.0.0"), "setup2");
    ASSERT_TRUE(second.Install());
    EXPECT_EQ(ReadAll(Target("a.txt")), "a 2.V1.0.0");
    EXPECT_FALSE(fs::exists(Target("old.txt")));
    RegistryStore machine(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");
    EXPECT_EQ(machine.GetString("SOFTWARE\\orvantel\\Orvantel", "version"), "2.V1.0.0");
    EXPECT_EQ(machine.GetDword("SOFTWARE\\orvantel\\common\\lib.so", "reference"), 1u);
    EXPECT_TRUE(fs::exists(dir / "root/units/orvantel-test.service"));
    EXPECT_TRUE(fs::exists(dir / "root/state/Orvantel/Orvantel/uninst.al"));
    for (const auto& [path, content] : Tree(dir / "root"))
        EXPECT_EQ(path.find(".orvantel-old"), std::string::npos) << path;
}

TEST_F(InstallTest, RetryRepeatsAndIgnoreSkipsAFailedFile)
{
    InstallRun run(dir, key, Payload("1.V1.0.0", "<File Name=\"missing.txt\"/>"), "setup");
    run.notify.answers = {IProcessNotify::kRetry, IProcessNotify::kIgnore};
    ASSERT_TRUE(run.Install());
    ASSERT_EQ(run.notify.errors.size(), 2u);
    EXPECT_EQ(run.notify.errors[0].rfind("Copying the file \"missing.txt\" failed. Reason:\n", 0), 0u);
    EXPECT_EQ(run.notify.total, 6);
    EXPECT_EQ(run.notify.steps, 6);  // the retry took no step, the ignored file did
    EXPECT_FALSE(fs::exists(Target("missing.txt")));
}

// A failure or cancel at any step leaves the machine exactly as it was: nothing installed, or the
// earlier installation whole (also when the new one goes to another folder: its service unit, its folder
// list and its default handler name the earlier folder again).
TEST_F(InstallTest, RollsBackToTheStateBeforeAtEveryStep)
{
    enum Failure { kCancel, kUrlProtocol, kJournal };
    struct Case {
        const char* earlier;  // where an earlier installation went, or nullptr
        Failure failure;
        int step;
    };
    std::vector<Case> cases;
    for (const char* earlier : {static_cast<const char*>(nullptr), "root/opt/Orvantel", "root/opt/Before"}) {
        for (int step = 0; step <= 5; ++step) cases.push_back({earlier, kCancel, step});
        cases.push_back({earlier, kUrlProtocol, 0});
    }
    cases.push_back({nullptr, kJournal, 0});
    for (const Case& c : cases) {
        const std::string what = std::string("earlier ") + (c.earlier ? c.earlier : "none") + ", failure " +
                                 std::to_string(c.failure) + ", step " + std::to_string(c.step);
        TempDir here;
        if (c.earlier) {
            InstallRun first(here, key, Payload("1.V1.0.0", "<File Name=\"old.txt\"/>"), "setup1", c.earlier);
            ASSERT_TRUE(first.Install()) << what;
        }
        InstallRun second(here, key, Payload("2.V1.0.0"), "setup2");
        if (c.failure == kCancel) second.notify.cancelAt = c.step;
        if (c.failure == kUrlProtocol) {
            fs::remove(here / "root/config/mimeapps.list");
            fs::create_directories(here / "root/config/mimeapps.list");
        }
        if (c.failure == kJournal) fs::create_directories(here / "root/state/Orvantel/Orvantel/uninst.al");
        const auto before = Tree(here.path());
        EXPECT_FALSE(second.Install()) << what;
        EXPECT_EQ(second.notify.ends, std::vector<bool>{c.failure == kJournal}) << what;
        if (c.failure == kJournal) {
            ASSERT_EQ(second.notify.problems.size(), 1u) << what;
            EXPECT_EQ(second.notify.problems[0].rfind("The setup could not write", 0), 0u) << second.notify.problems[0];
        } else {
            EXPECT_TRUE(second.notify.problems.empty()) << second.notify.problems.front();
        }
        EXPECT_FALSE(second.model.installed) << what;
        EXPECT_EQ(Tree(here.path()), before) << what;
    }
}

TEST_F(InstallTest, AbortOnAFailedCopyRollsBack)
{
    InstallRun first(dir, key, Payload("1.V1.0.0"), "setup1");
    ASSERT_TRUE(first.Install());
    InstallRun second(dir, key, Payload("2.V1.0.0", "<File Name=\"missing.txt\"/>"), "setup2");
    const auto before = Tree(dir.path());
    EXPECT_FALSE(second.Install());
    EXPECT_EQ(second.notify.errors.size(), 1u);
    EXPECT_EQ(Tree(dir.path()), before);
    EXPECT_EQ(ReadAll(Target("a.txt")), "a 1.V1.0.0");
}

TEST_F(InstallTest, RefusesEntriesThatWouldLeaveTheTarget)
{
    std::vector<ZipEntry> payload = Payload("1.V1.0.0", "<File Name=\"..\\escape.txt\"/>");
    payload.push_back({"../escape.txt", "x"});
    payload.push_back({"files/bin/../../../escape2.txt", "x"});
    InstallRun run(dir, key, payload, "setup");
    run.notify.answers = {IProcessNotify::kIgnore, IProcessNotify::kIgnore, IProcessNotify::kIgnore};
    ASSERT_TRUE(run.Install());
    EXPECT_FALSE(fs::exists(dir / "root/opt/escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "escape2.txt"));
    EXPECT_FALSE(fs::exists(dir / "root/escape2.txt"));
    EXPECT_GE(run.notify.errors.size(), 1u);
    EXPECT_NE(run.notify.errors[0].find("outside the target folder"), std::string::npos);
}

}  // namespace

namespace {

// A machine entry that cannot be written is a question like a failed copy, and Abort rolls back: the
// install is never reported as done without its product key and uninstall entry.
TEST_F(InstallTest, AnUnwritableRegistryIsAFailureNotASuccess)
{
    fs::create_directories(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");  // a folder where the hive goes
    std::vector<ZipEntry> payload = {{"install.xml", "<P Name=\"Orvantel\" Version=\"1\"><FileGroup><File Name=\"a.txt\"/>"
                                                     "</FileGroup></P>"},
                                     {"a.txt", "a"},
                                     {"uninst", "#!/bin/sh\n"}};
    InstallRun run(dir, key, payload, "setup");
    const auto before = Tree(dir.path());
    EXPECT_FALSE(run.Install());
    ASSERT_FALSE(run.notify.errors.empty());
    EXPECT_EQ(run.notify.errors.front().rfind("The setup could not write", 0), 0u) << run.notify.errors.front();
    EXPECT_EQ(run.notify.ends, std::vector<bool>{false});
    EXPECT_EQ(Tree(dir.path()), before);
}

}  // namespace
