// Two products of this installer in one root write the same names: the link handler (its registry keys,
// its launcher, its line in mimeapps.list), the folder list path.xml and the uninstaller. While either is
// installed they stay and point at one that is; the last one's uninstall or rollback takes them and gives
// the user's own handler back.

#include "process_fixture.h"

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

    // Launchers and a service of names of the product's own; no component (two products' components of
    // one name are another matter).
    static std::vector<ZipEntry> PayloadOf(const TestProduct& product)
    {
        std::vector<ZipEntry> payload = Payload("1.V1.0.0", "", product.name);
        std::string& script = payload.front().data;
        const size_t component = script.find("<Component ");
        script.erase(component, script.find("/>", component) + 2 - component);
        for (const std::string own : {"Client", "orvantel-test"})
            for (size_t at = 0; (at = script.find("\"" + own + "\"", at)) != std::string::npos; at += own.size())
                script.insert(at + 1 + own.size(), "-" + product.name);
        return payload;
    }

    // The files of a tree: the folders a product made that another still used are not counted.
    static std::map<std::string, std::string> Files(std::map<std::string, std::string> tree)
    {
        for (auto it = tree.begin(); it != tree.end();) it = it->second == "<dir>" ? tree.erase(it) : std::next(it);
        return tree;
    }

    void Install(const TempDir& dir, const TestProduct& product)
    {
        InstallRun run(dir, key, PayloadOf(product), "setup-" + product.name, product.target);
        ASSERT_TRUE(run.Install()) << product.name;
    }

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

    // The names point at the product: its links open its program, the folder list names its folder,
    // and the uninstaller is there.
    static void ExpectPointAt(const TempDir& dir, const TestProduct& product, const std::string& what)
    {
        const std::string program = dir / (product.target + "/Tambra_Client");
        RegistryStore machine(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");
        EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\ipcccall\\shell\\open\\command", ""), "\"" + program + "\" \"%1\"") << what;
        EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\ipcccall\\DefaultIcon", ""), "\"" + program + "\",0") << what;
        EXPECT_EQ(machine.GetString("SOFTWARE\\Classes\\MIME\\Database\\Content Type\\application/x-ipcccall", "Extension"),
                  ".ipcccall") << what;
        EXPECT_NE(ReadAll(dir / "root/applications/orvantel-ipcccall.desktop").find("Exec=\"" + program + "\" %u\n"),
                  std::string::npos) << what;
        EXPECT_EQ(MimeDefault(ReadAll(dir / "root/config/mimeapps.list"), "x-scheme-handler/ipcccall"),
                  "orvantel-ipcccall.desktop") << what;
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

// A dead install of one product beside the other, rolled back by its uninstaller: while the other is
// installed the names stay and point at it; rolled back after the other's uninstall, it takes them,
// the uninstaller and its record with them, and gives the user's handler back. (Empty folders the
// other made above the dead install's files may stay: the dead install never knew them.)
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
        }
        EXPECT_EQ(Uninstall(dir, kProducts[1]), 0) << what;
        if (!otherLeavesFirst) {
            ExpectPointAt(dir, kProducts[0], what);
            EXPECT_EQ(Uninstall(dir, kProducts[0]), 0) << what;
        }
        EXPECT_EQ(Files(Tree(dir / "root")), Files(before)) << what;
    }
}

}  // namespace
