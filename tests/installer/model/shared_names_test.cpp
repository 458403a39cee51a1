// Two products of this installer in one root write the same names: the link handler (its registry keys,
// its launcher, its line in mimeapps.list), the folder list path.xml and the uninstaller. While either is
// installed they stay and point at one that is; the last one's uninstall or rollback takes them and gives
// the user's own handler back.

#include "process_fixture.h"

#include <functional>
#include <sys/wait.h>

using namespace installer_test;

namespace {

const std::string kUsersList = "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/ipcccall=mine.desktop\n";

struct TestProduct {
    std::string name;
    std::string target;
};
const TestProduct kProducts[] = {{"Orvantel", "root/opt/Orvantel"}, {"Second", "root/opt/Second"}};

class SharedNames : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }

    // A root with the user's own default handler; what it holds before any install.
    std::map<std::string, std::string> Prepare(const TempDir& dir)
    {
        WriteAll(dir / "root/config/mimeapps.list", kUsersList);
        return Tree(dir / "root");
    }

    // A name of the script (a launcher's, a service's) made the product's own.
    static void MakeOwn(std::string& script, const std::string& name, const std::string& product)
    {
        for (size_t at = 0; (at = script.find("\"" + name + "\"", at)) != std::string::npos; at += name.size())
            script.insert(at + 1 + name.size(), "-" + product);
    }
    static void DropComponent(std::string& script)
    {
        const size_t component = script.find("<Component ");
        script.erase(component, script.find("/>", component) + 2 - component);
    }

    // Launchers and a service of names of the product's own; no component (two products' components of
    // one name are another matter).
    static std::vector<ZipEntry> PayloadOf(const TestProduct& product)
    {
        std::vector<ZipEntry> payload = Payload("1.V1.0.0", "", product.name);
        std::string& script = payload.front().data;
        DropComponent(script);
        for (const std::string own : {"Client", "orvantel-test"}) MakeOwn(script, own, product.name);
        return payload;
    }

    void Install(const TempDir& dir, const TestProduct& product)
    {
        InstallRun run(dir, key, PayloadOf(product), "setup-" + product.name, product.target);
        ASSERT_TRUE(run.Install()) << product.name;
    }

    // A's install, the user's list beside it; what the root held before.
    std::map<std::string, std::string> PrepareWithFirst(const TempDir& dir)
    {
        const auto before = Prepare(dir);
        Install(dir, kProducts[0]);
        return before;
    }

    // The root as it stands, kept beside it (as a setup folder: not a run's leftover) and put back in its
    // place for each kill: the same paths, so that the journals in it hold. The session goes, so that
    // each run makes the same changes (its setup lock's file among them).
    static void KeepRoot(const TempDir& dir) { fs::copy(dir / "root", dir / kKeptRoot, fs::copy_options::recursive); }
    static void PutBackRoot(const TempDir& dir)
    {
        fs::remove_all(dir / kSession);
        fs::remove_all(dir / "root");
        fs::copy(dir / kKeptRoot, dir / "root", fs::copy_options::recursive);
    }
    static constexpr const char* kKeptRoot = "setup-kept-root";

    // The product's uninstaller as its uninstall entry runs it; its exit status.
    static int Uninstall(const TempDir& dir, const TestProduct& product)
    {
        const std::string session = dir / kSession;
        fs::create_directories(session);
        fs::permissions(session, fs::perms::owner_all);
        const std::string journal = dir / ("root/state/Orvantel/" + product.name + "/uninst.al");
        const pid_t pid = platform::spawn(UNINST_PROGRAM, {"uninst", "--yes", journal},
                                          platform::environment_with({"ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"),
                                                                      "XDG_RUNTIME_DIR=" + session}));
        int status = -1;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The user chooses a handler of their own for the links; what the root then holds is expected.
    static void ChooseOwnHandler(const TempDir& dir, std::map<std::string, std::string>& expected)
    {
        const std::string list = dir / "root/config/mimeapps.list";
        WriteAll(list, WithMimeDefault(ReadAll(list), kLinks, kUsersChoice));
        expected["config/mimeapps.list"] = WithMimeDefault(expected["config/mimeapps.list"], kLinks, kUsersChoice);
    }
    static constexpr const char* kLinks = "x-scheme-handler/ipcccall";
    static constexpr const char* kUsersChoice = "chosen.desktop";

    // The names point at the product: its links open its program (through the handler the list names),
    // the folder list names its folder, and the uninstaller is there.
    static void ExpectPointAt(const TempDir& dir, const TestProduct& product, const std::string& what,
                              const std::string& handler = "orvantel-ipcccall.desktop")
    {
        const std::string program = dir / (product.target + "/Tambra_Client");
        RegistryStore machine(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");
        EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\ipcccall\\shell\\open\\command", ""), "\"" + program + "\" \"%1\"") << what;
        EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\ipcccall\\DefaultIcon", ""), "\"" + program + "\",0") << what;
        EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\MIME\\Database\\Content Type\\application/x-ipcccall", "Extension"),
                  ".ipcccall") << what;
        EXPECT_NE(ReadAll(dir / "root/applications/orvantel-ipcccall.desktop").find("Exec=\"" + program + "\" %u\n"),
                  std::string::npos) << what;
        EXPECT_EQ(MimeDefault(ReadAll(dir / "root/config/mimeapps.list"), kLinks), handler) << what;
        EXPECT_NE(ReadAll(dir / "root/state/Orvantel/path.xml").find("<p name=\"main\">" + (dir / product.target) + "/</p>"),
                  std::string::npos) << what;
        EXPECT_TRUE(fs::exists(dir / "root/state/Orvantel/uninst001/uninst")) << what;
    }

    TestKey key;
};

// Both install orders and both uninstall orders: after the first uninstall everything points at the
// product still installed; after the second nothing is left and the user's handler is theirs again.
TEST_F(SharedNames, StayWithTheProductStillInstalledAndGoWithTheLast)
{
    for (const int first : {0, 1}) {
        for (const int leaving : {0, 1}) {
            TempDir dir;
            const auto before = Prepare(dir);
            const std::string what = "installed " + kProducts[first].name + " first, uninstalled " +
                                     kProducts[leaving].name + " first";
            Install(dir, kProducts[first]);
            Install(dir, kProducts[1 - first]);
            ExpectPointAt(dir, kProducts[1 - first], what);
            EXPECT_EQ(Uninstall(dir, kProducts[leaving]), 0) << what;
            ExpectPointAt(dir, kProducts[1 - leaving], what);
            EXPECT_EQ(Uninstall(dir, kProducts[1 - leaving]), 0) << what;
            EXPECT_EQ(Tree(dir / "root"), before) << what;
        }
    }
}

// The first product upgraded before the second comes: the user's handler is still the one the last
// product's uninstall gives back.
TEST_F(SharedNames, AnUpgradeOfTheFirstKeepsTheUsersHandlerForTheLast)
{
    TempDir dir;
    const auto before = Prepare(dir);
    Install(dir, kProducts[0]);
    std::vector<ZipEntry> upgrade = PayloadOf(kProducts[0]);
    for (ZipEntry& entry : upgrade)
        if (entry.name == "install.xml") entry.data.replace(entry.data.find("1.V1.0.0"), 8, "2.V1.0.0");
    InstallRun again(dir, key, upgrade, "setup-upgrade", kProducts[0].target);
    ASSERT_TRUE(again.Install());
    Install(dir, kProducts[1]);
    EXPECT_EQ(Uninstall(dir, kProducts[0]), 0);
    ExpectPointAt(dir, kProducts[1], "the upgraded one uninstalled");
    EXPECT_EQ(Uninstall(dir, kProducts[1]), 0);
    EXPECT_EQ(Tree(dir / "root"), before);
}

// The user picks a handler of their own while A alone is installed; B comes and goes, and A, in either
// order: the last one gives back that handler, the user's latest choice.
TEST_F(SharedNames, TheLastGivesBackTheHandlerTheUserChoseBetweenTheInstalls)
{
    for (const int leaving : {0, 1}) {
        const std::string what = "uninstalled " + kProducts[leaving].name + " first";
        TempDir dir;
        auto expected = PrepareWithFirst(dir);
        ChooseOwnHandler(dir, expected);
        Install(dir, kProducts[1]);
        EXPECT_EQ(Uninstall(dir, kProducts[leaving]), 0) << what;
        EXPECT_EQ(Uninstall(dir, kProducts[1 - leaving]), 0) << what;
        EXPECT_EQ(Tree(dir / "root"), expected) << what;
    }
}

// Two products whose scripts name the same launchers, service and component: the second install refuses,
// naming the first, and changes nothing; the first one's uninstall then leaves nothing.
TEST_F(SharedNames, ASecondProductOfTheSameLaunchersServiceOrComponentIsRefused)
{
    struct Clash {
        const char* what;
        std::function<void(std::string&)> keepOnly;  // takes the other two clashes out of B's script
    };
    const std::string b = kProducts[1].name;
    const Clash clashes[] = {
        {"launchers", [&](std::string& script) { MakeOwn(script, "orvantel-test", b); DropComponent(script); }},
        {"service", [&](std::string& script) { MakeOwn(script, "Client", b); DropComponent(script); }},
        {"component", [&](std::string& script) { MakeOwn(script, "Client", b); MakeOwn(script, "orvantel-test", b); }},
    };
    for (const Clash& clash : clashes) {
        TempDir dir;
        const auto before = Prepare(dir);
        InstallRun first(dir, key, Payload("1.V1.0.0", "", kProducts[0].name), "setup-first", kProducts[0].target);
        ASSERT_TRUE(first.Install()) << clash.what;
        const auto installed = Tree(dir / "root");
        std::vector<ZipEntry> payload = Payload("1.V1.0.0", "", kProducts[1].name);
        clash.keepOnly(payload.front().data);
        InstallRun second(dir, key, payload, "setup-second", kProducts[1].target);
        EXPECT_FALSE(second.Install()) << clash.what;
        ASSERT_EQ(second.notify.errors.size(), 1u) << clash.what;
        EXPECT_NE(second.notify.errors[0].find("Orvantel"), std::string::npos) << second.notify.errors[0];
        EXPECT_EQ(Tree(dir / "root"), installed) << clash.what;
        EXPECT_EQ(Uninstall(dir, kProducts[0]), 0) << clash.what;
        EXPECT_EQ(Tree(dir / "root"), before) << clash.what;
    }
}

// A dead install of one product beside the other, rolled back by its uninstaller while the other is
// installed: the names stay and point at the other. The other's uninstaller, run first, rolls the dead
// install back before it removes its own product, and nothing of either is left.
TEST_F(SharedNames, ADeadInstallRolledBackLeavesThemToTheOtherOrTakesThemLast)
{
    for (const bool otherLeavesFirst : {false, true}) {
        const std::string what = otherLeavesFirst ? "the other uninstalled first" : "rolled back first";
        TempDir dir;
        const auto before = Prepare(dir);
        Install(dir, kProducts[0]);
        {
            const auto runner = StartInstaller(MakeSetup(dir, key, PayloadOf(kProducts[1]), "setup-dead"), dir, key, false,
                                               kProducts[1].target);
            for (std::string reached; (reached = runner->Next()) != "end"; runner->Go()) ASSERT_FALSE(reached.empty());
            runner->Kill();
        }
        if (otherLeavesFirst) {
            EXPECT_EQ(Uninstall(dir, kProducts[0]), 0) << what;
            EXPECT_EQ(Uninstall(dir, kProducts[1]), 0) << what;  // nothing of it is left to remove
        } else {
            EXPECT_EQ(Uninstall(dir, kProducts[1]), 0) << what;
            ExpectPointAt(dir, kProducts[0], what);
            EXPECT_EQ(Uninstall(dir, kProducts[0]), 0) << what;
        }
        EXPECT_EQ(Tree(dir / "root"), before) << what;
    }
}

// B's install killed after each of its changes beside an installed A, the user having chosen a handler of
// their own since A's install, then A's uninstall and B's rollback (by its installer, cancelled, or its
// uninstaller) in either order: whoever comes first finishes the dead run before it changes anything,
// B's rollback (or its uninstall, once it stood) gives the line back to the user's choice, and once both
// are uninstalled nothing is left but that choice.
TEST_F(SharedNames, ADeadInstallBesideTheOtherEndsAsNeverStartedInEitherOrder)
{
    const TestProduct& a = kProducts[0];
    const TestProduct& b = kProducts[1];
    TempDir dir;
    auto before = PrepareWithFirst(dir);
    ChooseOwnHandler(dir, before);
    KeepRoot(dir);
    const std::string setup = MakeSetup(dir, key, PayloadOf(b), "setup-" + b.name);
    std::vector<std::string> changes;
    {
        const auto runner = StartInstaller(setup, dir, key, true, b.target);
        for (std::string change; !(change = runner->Next()).empty(); runner->Go()) changes.push_back(change);
    }
    ASSERT_FALSE(changes.empty());
    for (const bool otherFirst : {true, false}) {
        for (const int stop : KillPoints(changes)) {
            PutBackRoot(dir);
            std::string change;
            {
                const auto runner = StartInstaller(setup, dir, key, true, b.target);
                for (int passed = 0; passed <= stop; ++passed) {
                    if (passed > 0) runner->Go();
                    change = runner->Next();
                }
                runner->Kill();
            }
            const std::string what = std::string(otherFirst ? "A uninstalled first" : "B rolled back first") +
                                     ", killed after stop " + std::to_string(stop) + " (" + change + ")";
            ASSERT_FALSE(change.empty()) << what;
            // Killed once its install stood, B is installed: its uninstaller then takes it away.
            if (otherFirst) {
                EXPECT_EQ(Uninstall(dir, a), 0) << what;
                Uninstall(dir, b);
            } else {
                InstallRun again(dir, key, PayloadOf(b), "setup-again", b.target);
                again.notify.cancelAt = 0;
                EXPECT_FALSE(again.Install()) << what;
                Uninstall(dir, b);
                // Whether B stood or not, its removal gives the line back to the choice made after A's install.
                ExpectPointAt(dir, a, what, kUsersChoice);
                EXPECT_EQ(Uninstall(dir, a), 0) << what;
            }
            EXPECT_EQ(Tree(dir / "root"), before) << what;
            EXPECT_EQ(BesideTheRoot(dir), std::vector<std::string>{}) << what;
        }
    }
}

// B's install fails at its end (its finished journal cannot be written) beside an installed A, with the
// user's own handler chosen after A's install, whether or not the list named one before A: B's rollback
// gives the links back to that choice and A keeps the rest; once A goes too only the choice is left.
// Without a choice since A, the links stay A's.
TEST_F(SharedNames, ARollbackAtTheEndGivesTheLinksBackAsTheyWere)
{
    const TestProduct& a = kProducts[0];
    const TestProduct& b = kProducts[1];
    const std::string before = "[Default Applications]\ntext/html=browser.desktop\n";
    for (const std::string& list : {before, before + kLinks + "=old.desktop\n"}) {
        for (const bool chosen : {true, false}) {
            const std::string what = (chosen ? "chosen after A, " : "not chosen, ") + list;
            TempDir dir;
            WriteAll(dir / "root/config/mimeapps.list", list);
            auto expected = Tree(dir / "root");
            Install(dir, a);
            if (chosen) ChooseOwnHandler(dir, expected);
            const std::string blocked = dir / ("root/state/Orvantel/" + b.name);
            fs::create_directories(blocked + "/uninst.al");  // no finished journal can take its place
            InstallRun run(dir, key, PayloadOf(b), "setup-" + b.name, b.target);
            EXPECT_FALSE(run.Install()) << what;
            fs::remove_all(blocked);
            ExpectPointAt(dir, a, what, chosen ? kUsersChoice : "orvantel-ipcccall.desktop");
            EXPECT_EQ(Uninstall(dir, a), 0) << what;
            EXPECT_EQ(Tree(dir / "root"), expected) << what;
        }
    }
}

// Both installed, A's uninstall killed after each of its changes, then B's uninstall and A's again: the
// first of them finishes A's, and nothing is left.
TEST_F(SharedNames, AnUninstallKilledBeforeTheOthersEndsWithNothingLeft)
{
    const TestProduct& a = kProducts[0];
    const TestProduct& b = kProducts[1];
    TempDir dir;
    const auto before = PrepareWithFirst(dir);
    Install(dir, b);
    KeepRoot(dir);
    std::vector<std::string> changes;
    {
        const auto runner = StartUninstaller(dir, true);
        for (std::string change; !(change = runner->Next()).empty(); runner->Go()) changes.push_back(change);
    }
    ASSERT_FALSE(changes.empty());
    for (const int stop : KillPoints(changes)) {
        PutBackRoot(dir);
        std::string change;
        {
            const auto runner = StartUninstaller(dir, true);
            for (int passed = 0; passed <= stop; ++passed) {
                if (passed > 0) runner->Go();
                change = runner->Next();
            }
            runner->Kill();
        }
        const std::string what = "killed after stop " + std::to_string(stop) + " (" + change + ")";
        ASSERT_FALSE(change.empty()) << what;
        EXPECT_EQ(Uninstall(dir, b), 0) << what;
        Uninstall(dir, a);  // nothing of A may be left to uninstall
        EXPECT_EQ(Tree(dir / "root"), before) << what;
        EXPECT_EQ(BesideTheRoot(dir), std::vector<std::string>{}) << what;
    }
}

}  // namespace
