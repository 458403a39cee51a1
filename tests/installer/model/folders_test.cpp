// What an install leaves of the user's own: a folder it did not make stays through its uninstall, even
// one another program made the moment before the installer's mkdir, and a "mimeapps.list" that is a link
// stays a link while the file it points to gets and loses the handler line.

#include "install_fixture.h"

#include "installer/model/FolderNotes.h"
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

// A folder note names its folder byte for byte, whatever the name holds: a backslash (which separates
// registry keys), '%', bytes that are no UTF-8. So does a note of an earlier installer, the plain path.
// Each takes its own folder once that is empty, and never the user's empty folder its name begins with.
TEST_F(FoldersTest, AFolderNoteNamesItsFolderByteForByte)
{
    const std::string user = dir / "root/my";
    fs::create_directories(user);
    fs::create_directories(dir / "root/registry");  // not noted with the folders
    RegistryStore machine(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");
    const struct {
        std::string name;
        bool earlierInstaller;
    } rows[] = {
        {"\\apps", false},
        {"\\a\\\\b\\", false},
        {"100%41%", false},
        {"caf\xe9\xff", false},
        {"%5C\\\xc3", false},
        {"100%41", true},
        {" spaced @{x}", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string kept = user + row.name;
        fs::create_directories(kept + "/Other");
        if (row.earlierInstaller)
            ASSERT_TRUE(machine.CreateKey(std::string(kLeftFoldersKey) + "\\" + kept));
        else
            LeaveFolder(machine, kept);
        RemoveEmptyLeftFolders(machine);
        EXPECT_TRUE(fs::exists(kept + "/Other"));
        fs::remove(kept + "/Other");
        RemoveEmptyLeftFolders(machine);
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_TRUE(fs::exists(user));
        EXPECT_FALSE(fs::exists(machine.File())) << "the note went";
    }
}

// Names and values in the registry file read back as written, byte for byte.
TEST(RegistryStore, NamesAndValuesReadBackByteForByte)
{
    TempDir dir;
    RegistryStore store(dir / "HKEY_LOCAL_MACHINE.ini");
    const std::string key = std::string("SOFTWARE\\x\xff/y %41");
    const std::vector<std::string> texts = {"plain", "/home/\xe9t\xe9\\a%b", "@at", "\xff\xfe\x01", "", "line\nnext", "caf\xc3\xa9"};
    ASSERT_TRUE(store.CreateKey(key));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(store.SetString(key, text.empty() ? "v" : text, text));
        EXPECT_EQ(store.GetString(key, text.empty() ? "v" : text), text);
    }
    EXPECT_EQ(store.SubKeys("SOFTWARE"), std::vector<std::string>{"x\xff/y %41"});
    for (const std::string& text : texts) ASSERT_TRUE(store.DeleteValue(key, text.empty() ? "v" : text));
    EXPECT_TRUE(store.DeleteKey("SOFTWARE", "x\xff/y %41"));
    EXPECT_FALSE(fs::exists(store.File()));
}
