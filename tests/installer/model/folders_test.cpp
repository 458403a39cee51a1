// What an install leaves of the user's own: a folder it did not make stays through its uninstall, even
// one another program made the moment before the installer's mkdir, and a "mimeapps.list" that is a link
// stays a link while the file it points to gets and loses the handler line.

#include "install_fixture.h"

#include "installer/model/ItemInstall.h"
#include "platform/process.h"

#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace installer_test;
using namespace iInstallStruct;

namespace {

// The folder another program makes just before the installer's own mkdir of it, after its look.
const char* madeFirst = nullptr;

}  // namespace

// Every mkdir of this test program passes here.
extern "C" int mkdir(const char* path, mode_t mode) noexcept
{
    using Mkdir = int (*)(const char*, mode_t);
    static const auto real = reinterpret_cast<Mkdir>(::dlsym(RTLD_NEXT, "mkdir"));
    if (madeFirst && std::strcmp(madeFirst, path) == 0) real(path, 0755);
    return real(path, mode);
}

namespace {

// The uninstaller program on a journal of the temporary root; its exit status.
int Uninstall(const TempDir& dir, const std::string& journal)
{
    static const TempDir session;  // a setup lock of its own, apart from the tests beside it
    const pid_t pid = platform::spawn(UNINST_PROGRAM, {"uninst", "--yes", journal},
                                      platform::environment_with({"ORVANTEL_REGISTRY_DIR=" + (dir / "root/registry"),
                                                                  "XDG_RUNTIME_DIR=" + session.path()}));
    int status = -1;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> JournaledFolders(const InstallJournal& journal)
{
    std::vector<std::string> folders;
    for (const auto& action : journal.Actions())
        if (const auto* folder = dynamic_cast<const ActionDirectory*>(action.get())) folders.push_back(folder->path);
    return folders;
}

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }
    TempDir dir;
    TestKey key;
    std::string journal() const { return dir / "root/state/Orvantel/Orvantel/uninst.al"; }
};

// The menu folder of the product was there before, empty (left by the user or another program).
TEST_F(FoldersTest, AMenuFolderThatWasThereStaysAfterTheUninstall)
{
    fs::create_directories(dir / "root/applications/Orvantel");
    InstallRun run(dir, key, Payload("1.V1.0.0"), "setup");
    const auto before = Tree(dir.path());
    ASSERT_TRUE(run.Install());
    ASSERT_TRUE(fs::exists(dir / "root/applications/Orvantel/Client.desktop"));
    EXPECT_EQ(Uninstall(dir, journal()), 0);
    EXPECT_EQ(Tree(dir.path()), before);
}

// Journaled folders are those this install made; the one made by someone else between the look and the
// mkdir is not, on the disk either, and an undo leaves it.
TEST_F(FoldersTest, AFolderMadeByAnotherProgramJustBeforeTheMkdirIsNotJournaled)
{
    const std::string theirs = dir / "a/b";
    InstallJournal journal;
    std::string error;
    ASSERT_TRUE(journal.OpenFile(dir / "journal.al", error)) << error;
    madeFirst = theirs.c_str();
    EXPECT_TRUE(CreateDirectoriesJournaled(&journal, dir / "a/b/c"));
    madeFirst = nullptr;
    const std::vector<std::string> ours = {dir / "a", dir / "a/b/c"};
    EXPECT_EQ(JournaledFolders(journal), ours);
    journal.CloseFile();
    InstallJournal onDisk;
    ASSERT_TRUE(onDisk.Load(dir / "journal.al", error)) << error;
    EXPECT_EQ(JournaledFolders(onDisk), ours);
    EXPECT_TRUE(onDisk.UndoAll({}).empty());
    EXPECT_TRUE(fs::is_directory(theirs));
    EXPECT_FALSE(fs::exists(dir / "a/b/c"));
}

// Dotfiles kept elsewhere: the list is a relative link to them.
TEST_F(FoldersTest, AMimeappsListThatIsALinkStaysALink)
{
    const std::string users = "[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\ntext/plain=editor.desktop\n";
    const std::string list = dir / "root/config/mimeapps.list";
    const std::string kept = dir / "root/dotfiles/mimeapps.list";
    WriteAll(kept, users);
    fs::create_directories(dir / "root/config");
    fs::create_symlink("../dotfiles/mimeapps.list", list);
    InstallRun run(dir, key, Payload("1.V1.0.0"), "setup");
    const auto before = Tree(dir.path());
    ASSERT_TRUE(run.Install());
    EXPECT_TRUE(fs::is_symlink(list));
    EXPECT_EQ(ReadAll(kept), WithMimeDefault(users, "x-scheme-handler/ipcccall", "orvantel-ipcccall.desktop"));
    EXPECT_EQ(Uninstall(dir, journal()), 0);
    EXPECT_TRUE(fs::is_symlink(list));
    EXPECT_EQ(Tree(dir.path()), before);
}

}  // namespace

// A folder left to others is noted in the registry file; a note written after the file went with its
// folder brings both back, and the setup that empties the file, once no dead run waits, takes that
// folder with it.
TEST_F(FoldersTest, ARegistryFolderANoteBringsBackGoesWithTheLastNote)
{
    const std::string registry = dir / "root/registry";
    const std::string kept = dir / "root/opt";
    fs::create_directories(kept + "/Other");
    RegistryStore machine(registry + "/HKEY_LOCAL_MACHINE.ini");
    LeaveFolder(machine, kept);
    ASSERT_TRUE(fs::is_regular_file(machine.File()));
    fs::remove(kept + "/Other");
    ForgetLeftFoldersOfNoOne(machine, true);  // a dead run may still keep them
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::is_regular_file(machine.File()));
    ForgetLeftFoldersOfNoOne(machine, false);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(registry));
}
