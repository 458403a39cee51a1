// The undo journal: the bytes of "uninst.al", what a damaged or foreign file gets, and undoing.

#include "installer/model/InstallJournal.h"
#include "installer/model/SystemOperations.h"
#include "installer_fixture.h"

#include <QLockFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace installer_test;
using namespace iInstallStruct;

namespace {

// Builds the string from numbers so that it can hold zero bytes, where a plain literal passed as a
// C string would end at the first one. Values above 0x7F, such as 0xFF, keep their bit pattern in
// the cast to char.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(InstallJournal, WritesTheExampleBytes)
{
    // Numbers are little-endian. The count 3 comes first; a class seen for the first time is FF
    // FF, 01 00, its name's length (0x0F for the 15 letters of ActionDirectory) and the name. The
    // third action repeats the first's class, so it carries only 01 80, which is 0x8001: the high
    // bit marks a reference, and 1 is that class's index. One length byte precedes each path.
    InstallJournal journal;
    journal.Add<ActionDirectory>("C:\\A");
    journal.Add<ActionFile>("C:\\A\\x.dll");
    journal.Add<ActionDirectory>("C:\\A\\B");
    const std::string expected = Bytes({0x03, 0x00}) + Bytes({0xFF, 0xFF, 0x01, 0x00, 0x0F, 0x00}) + "ActionDirectory" +
                                 Bytes({0x04}) + "C:\\A" + Bytes({0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}) + "ActionFile" +
                                 Bytes({0x0A}) + "C:\\A\\x.dll" + Bytes({0x01, 0x80, 0x06}) + "C:\\A\\B";
    EXPECT_EQ(journal.Serialize(), expected);

    InstallJournal back;
    std::string error;
    ASSERT_TRUE(back.Deserialize(expected, error)) << error;
    // Writing the loaded journal again shows that classes, order and texts all survived, without
    // comparing the actions one by one.
    EXPECT_EQ(back.Serialize(), expected);
}

TEST(InstallJournal, WritesLongCountsAndTextsWithTheirWidePrefixes)
{
    // 70000 is 0x11170 and does not fit in 16 bits, so the count becomes FF FF followed by the
    // four bytes 70 11 01 00.
    InstallJournal many;
    for (int i = 0; i < 70000; ++i) many.Add<ActionRegister>("P", "S");
    const std::string bytes = many.Serialize();
    EXPECT_EQ(bytes.substr(0, 6), Bytes({0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));
    InstallJournal back;
    std::string error;
    ASSERT_TRUE(back.Deserialize(bytes, error)) << error;
    EXPECT_EQ(back.Actions().size(), 70000u);

    InstallJournal one;
    one.Add<ActionFile>(std::string(300, 'p'));
    // The offset skips the count (2 bytes), the new-class tag (6) and the name ActionFile (10),
    // which leaves the text's length: 300 is 0x012C, written as FF and then 2C 01.
    EXPECT_EQ(one.Serialize().substr(2 + 6 + 10, 3), Bytes({0xFF, 0x2C, 0x01}));

    InstallJournal component;
    component.Add<ActionComponent>(true, "/opt/a.so", "a.so", false, true);
    // This journal still holds the 70000 actions from above. Loading has to replace them: were
    // they kept, the front action would be an ActionRegister and the cast to a reference below
    // would throw.
    ASSERT_TRUE(back.Deserialize(component.Serialize(), error));
    const auto& read = dynamic_cast<const ActionComponent&>(*back.Actions().front());
    EXPECT_EQ(read.unregister, 1u);
    EXPECT_EQ(read.file, "/opt/a.so");
    EXPECT_EQ(read.comPlus, 1u);
}

TEST(InstallJournal, RefusesDamagedFilesWithinBounds)
{
    // A valid start, with a count of one and ActionFile introduced as a new class, so the cases
    // built on it go wrong only in the text that follows.
    const std::string head = Bytes({0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}) + "ActionFile";
    // The damage sits at different depths: the first case promises 5 characters and gives 2, the
    // count of FF bytes claims 4294967295 actions in a file that ends there, and 0x8005 refers to
    // class index 5 when no class has been read.
    const std::pair<const char*, std::string> cases[] = {
        {"ends early", head + Bytes({0x05}) + "ab"},
        {"a text longer than any path", head + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"an unknown class", Bytes({0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00}) + "Foo" + Bytes({0x00})},
        {"a class name of 64 characters", Bytes({0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x40, 0x00}) + std::string(64, 'A')},
        {"a count of four thousand million", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"a reference to no class", Bytes({0x01, 0x00, 0x05, 0x80, 0x00})},
    };
    for (const auto& [what, bytes] : cases) {
        InstallJournal journal;
        std::string error;
        EXPECT_FALSE(journal.Deserialize(bytes, error)) << what;
        // A refusal must also give a reason, not just return false.
        EXPECT_FALSE(error.empty()) << what;
    }
}

TEST(InstallJournal, UsesOnlyAFileThatNoOneElseCanWrite)
{
    TempDir dir;
    InstallJournal journal;
    journal.Add<ActionFile>(dir / "x");
    std::string error;
    ASSERT_TRUE(journal.Save(dir / "uninst.al", error));
    struct stat st {};
    ::stat((dir / "uninst.al").c_str(), &st);
    // Save itself has to give the file owner-only access; the test sets no mode before this check.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(dir.path().c_str(), 0700);
    InstallJournal loaded;
    EXPECT_TRUE(loaded.Load(dir / "uninst.al", error)) << error;

    ::chmod((dir / "uninst.al").c_str(), 0620);
    // 0620 adds write access for the group alone, and that is enough for a refusal.
    EXPECT_FALSE(loaded.Load(dir / "uninst.al", error));
    ::chmod((dir / "uninst.al").c_str(), 0600);
    ::chmod(dir.path().c_str(), 0777);
    // The file is back at 0600, so the folder is the cause here: whoever can write to a folder can
    // put another file under the same name.
    EXPECT_FALSE(loaded.Load(dir / "uninst.al", error));
    ::chmod(dir.path().c_str(), 0700);
    fs::create_symlink(dir / "uninst.al", dir / "link.al");
    // Both modes are restored first, so the link is the only thing left to refuse, even though it
    // points to the file that loaded above.
    EXPECT_FALSE(loaded.Load(dir / "link.al", error));
}

TEST(InstallJournal, UndoesNewestFirstAndGoesOnPastAFailure)
{
    TempDir dir;
    RegistryStore machine(dir / "machine.ini");
    const UndoEnvironment env{&machine};
    InstallJournal journal;
    // The folder is recorded before the files in it, so undoing from the newest action back
    // reaches it last. The folder "locked" is deliberately not recorded, so nothing in the journal
    // removes it.
    journal.Add<ActionDirectory>(dir / "app");
    WriteAll(dir / "app/a.txt", "a");
    journal.Add<ActionFile>(dir / "app/a.txt");
    fs::create_directories(dir / "app/locked");
    WriteAll(dir / "app/locked/b.txt", "b");
    journal.Add<ActionFile>(dir / "app/locked/b.txt");
    WriteAll(dir / "app/c.txt", "c");
    journal.Add<ActionFile>(dir / "app/c.txt");
    ::chmod((dir / "app/locked").c_str(), 0500);  // b.txt cannot go

    // The order is c.txt, b.txt, a.txt, app. The mode of "locked" is put back before any check can
    // leave the test, because TempDir restores only its top folder's mode and could not delete
    // b.txt otherwise.
    const std::vector<std::string> failures = journal.UndoAll(env);
    ::chmod((dir / "app/locked").c_str(), 0700);
    // Root is not bound by the folder's mode, so b.txt does go for root and there is no failure to
    // expect. For others the count of one also shows that keeping the non-empty app folder is not
    // reported as a failure.
    if (::geteuid() != 0) {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("b.txt"), std::string::npos);
        EXPECT_TRUE(fs::exists(dir / "app/locked/b.txt"));
    }
    EXPECT_FALSE(fs::exists(dir / "app/a.txt"));  // the walk went on past b.txt
    EXPECT_FALSE(fs::exists(dir / "app/c.txt"));
    // This holds for root too, since the unrecorded "locked" folder remains inside.
    EXPECT_TRUE(fs::exists(dir / "app"));  // a folder that still holds something stays
}

// The file of a journal undone part-way names what is left, and can be written on: the archive's class
// indexes are as if the undone actions had never been written.
TEST(InstallJournal, ATruncatedFileHoldsWhatIsLeftAndTakesMore)
{
    TempDir dir;
    const std::string path = dir / "uninst.al.pending";
    InstallJournal journal;
    std::string error;
    ASSERT_TRUE(journal.OpenFile(path, error)) << error;
    journal.Add<ActionDirectory>("/a");
    journal.Add<ActionFile>("/a/x");
    journal.Add<ActionDirectory>("/a/b");
    // Keeps the first action and drops two, and with them the place where ActionFile was
    // introduced. The ActionFile added below must therefore bring its class name again; a
    // reference to the old index would point at nothing.
    ASSERT_TRUE(journal.Truncate(1));
    journal.Add<ActionRegister>("P", "S");
    journal.Add<ActionFile>("/a/y");

    InstallJournal fresh;
    fresh.Add<ActionDirectory>("/a");
    fresh.Add<ActionRegister>("P", "S");
    fresh.Add<ActionFile>("/a/y");
    // The open file has its count in the wide six-byte form even for 3, while Serialize uses two
    // bytes for so small a number. The two bytes are cut off and the wide count put in their place
    // before comparing. Reading before CloseFile shows that each Add has already reached the file.
    EXPECT_EQ(ReadAll(path), Bytes({0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00}) + fresh.Serialize().substr(2));

    journal.CloseFile();
    InstallJournal again;
    ASSERT_TRUE(again.Load(path, error)) << error;
    ASSERT_TRUE(again.Reopen(path, error)) << error;
    // After Load and Reopen, truncating acts on the file again; with nothing left, the six bytes
    // of the count remain and say zero.
    ASSERT_TRUE(again.Truncate(0));
    EXPECT_EQ(ReadAll(path), Bytes({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}));
}

// A registry value is put back as it was before the install's first change of it, unless someone changed
// it since; of a count, only what the install added or took goes.
TEST(InstallJournal, AValueIsPutBackUnlessSomeoneChangedItSince)
{
    using Value = ActionRegistryValue::Value;
    // An empty Value stands for a value that does not exist, which differs from one holding an
    // empty text.
    const Value none;
    const uint32_t made = ActionRegistryValue::kMade;
    // In each row, origin is the value before the install's first change, earlier the one just
    // before this change, and written the one this change set. With status 0 the change may or may
    // not have happened, so finding either earlier or written leads back to origin. A "reference"
    // row works by difference: origin none, written 1 and now 2 gives 2 - 1 = 1, and origin 1,
    // written none and now 1 gives 1 + 1 = 2.
    const struct {
        const char* what;
        const char* name;
        Value origin, earlier, written;
        uint32_t status;
        Value now, after;
    } cases[] = {
        {"made, still as written", "path", none, none, "/new", made, "/new", none},
        {"made over an earlier value", "path", "/old", "/mid", "/new", made, "/new", "/old"},
        {"changed by someone since", "path", "/old", "/old", "/new", made, "/theirs", "/theirs"},
        {"killed before it was made", "path", "/old", "/mid", "/new", 0, "/mid", "/old"},
        {"made, killed before it was marked", "path", "/old", "/old", "/new", 0, "/new", "/old"},
        {"a later change of it acts", "path", "/old", "/old", "/new", ActionRegistryValue::kSuperseded, "/new", "/new"},
        {"a count another product raised since", "reference", none, none, "1", made, "2", "1"},
        {"a count taken away and made again by another product", "reference", "1", "1", none, made, "1", "2"},
        {"a count back where it was", "reference", "2", "2", "3", made, "3", "2"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        RegistryStore machine(dir / "machine.ini");
        if (c.now) {
            ASSERT_TRUE(machine.SetString("SOFTWARE\\K", c.name, *c.now)) << c.what;
        }
        ActionRegistryValue value("SOFTWARE\\K", c.name, c.origin, c.earlier, c.written);
        value.status = c.status;
        std::string error;
        // Leaving someone else's value alone counts as success, so Undo returns true in every row.
        EXPECT_TRUE(value.Undo({&machine}, error)) << c.what << ": " << error;
        EXPECT_EQ(machine.GetString("SOFTWARE\\K", c.name), c.after) << c.what;
    }

    // A value the install made in a record another product counts now stays with it.
    TempDir dir;
    RegistryStore machine(dir / "machine.ini");
    machine.SetString("SOFTWARE\\K", "path", "/shared");
    machine.SetDword("SOFTWARE\\K", kReferenceValue, 1);
    std::string error;
    // The value is still as written and had no origin, which in the first row above meant removal.
    // Here the count of 1 in the same key keeps it.
    EXPECT_TRUE(ActionRegistryValue("SOFTWARE\\K", "path", none, none, "/shared").Undo({&machine}, error));
    EXPECT_EQ(machine.GetString("SOFTWARE\\K", "path"), "/shared");
}

// Undoing the default handler takes away only its own line: whatever else the user's list holds stays
// byte for byte, comments and empty groups too; a list that held nothing else goes.
TEST(InstallJournal, TheDefaultHandlersUndoLeavesTheRestOfTheList)
{
    const std::string ours = "x-scheme-handler/ipcccall=orvantel-ipcccall.desktop\n";
    // A group that our line leaves empty goes with its heading, and so does the blank line before
    // it, while a group that was already empty stays. In the third case text/html keeps the group
    // alive, so only our line goes.
    const struct {
        std::string before, after;
    } cases[] = {
        {"# the user's note\n[Default Applications]\n" + ours, "# the user's note\n"},
        {"[Added Associations]\n\n[Default Applications]\n" + ours, "[Added Associations]\n"},
        {"[Default Applications]\ntext/html=web.desktop\n" + ours + "\n[Added Associations]\n# x\n",
         "[Default Applications]\ntext/html=web.desktop\n\n[Added Associations]\n# x\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string list = dir / "mimeapps.list";
        WriteAll(list, c.before);
        std::string error;
        // This undo works on the list file alone, so an environment without a registry store is
        // enough.
        EXPECT_TRUE(ActionMimeDefault(list, "x-scheme-handler/ipcccall", "", "orvantel-ipcccall.desktop").Undo({}, error))
            << error;
        EXPECT_EQ(ReadAll(list), c.after) << c.before;
    }
    TempDir dir;
    const std::string list = dir / "mimeapps.list";
    WriteAll(list, "[Default Applications]\n" + ours);
    std::string error;
    EXPECT_TRUE(ActionMimeDefault(list, "x-scheme-handler/ipcccall", "", "orvantel-ipcccall.desktop").Undo({}, error));
    EXPECT_FALSE(fs::exists(list));
}

// A writer killed part-way leaves its lock (empty when it died before naming itself in it) and its
// temporary copy beside the hive, and one killed as it began to take a dead writer's lock away leaves
// an empty mark of that: the leftovers go, unless a live writer holds the lock.
TEST(RegistryStore, LeftoversOfAKilledWriterGoUnlessTheLockIsHeld)
{
    enum class Lock { kEmpty, kHeld, kOfADeadWriterBeingRemoved };
    for (const Lock kind : {Lock::kEmpty, Lock::kHeld, Lock::kOfADeadWriterBeingRemoved}) {
        const bool held = kind == Lock::kHeld;
        TempDir dir;
        const std::string lock = dir / "HKEY_LOCAL_MACHINE.ini.lock";
        RegistryStore machine(dir / "HKEY_LOCAL_MACHINE.ini");
        // Creating a key first gives the hive real content, which the last check of the loop
        // expects to find untouched.
        ASSERT_TRUE(machine.CreateKey("SOFTWARE\\orvantel"));
        if (kind == Lock::kOfADeadWriterBeingRemoved) {
            const pid_t writer = ::fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                // Leaving through _exit skips the destructor of QLockFile, which would release the
                // lock and delete its file. What stays behind is a lock naming a process that no
                // longer exists.
                QLockFile taken(QString::fromStdString(lock));
                ::_exit(taken.tryLock(0) ? 0 : 1);  // dies holding it
            }
            int status = 0;
            // Waiting also reaps the child; until then its process id would still exist and the
            // lock's owner could pass for alive.
            ASSERT_EQ(::waitpid(writer, &status, 0), writer);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            WriteAll(lock + ".rmlock", "");
        } else {
            WriteAll(lock, "");
        }
        WriteAll(dir / "HKEY_LOCAL_MACHINE.ini.Qx7kTz", "half a hive");
        // Differs from the temporary copy only in its suffix, and must survive: the clean-up may
        // not take everything that begins with the hive's name.
        WriteAll(dir / "HKEY_LOCAL_MACHINE.ini.orvantel-old", "an install's copy");
        const int writer = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        if (held) {
            // The held lock is as empty as the one in the first case, so only this flock tells
            // them apart. It belongs to this open of the file, so the test can play the live
            // writer within its own process.
            ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
        }

        // Has to run before the descriptor is closed, as closing it releases the flock.
        machine.RemoveLeftovers();
        ::close(writer);
        const int row = static_cast<int>(kind);
        EXPECT_EQ(fs::exists(lock), held) << row;
        EXPECT_FALSE(fs::exists(lock + ".rmlock")) << row;
        EXPECT_EQ(fs::exists(dir / "HKEY_LOCAL_MACHINE.ini.Qx7kTz"), held) << row;
        EXPECT_TRUE(fs::exists(dir / "HKEY_LOCAL_MACHINE.ini.orvantel-old")) << row;
        EXPECT_TRUE(machine.KeyExists("SOFTWARE\\orvantel")) << row;
    }
}

TEST(InstallJournal, UndoOfKeysAndComponentsFollowsTheirCounts)
{
    TempDir dir;
    RegistryStore machine(dir / "machine.ini");
    const UndoEnvironment env{&machine};
    machine.CreateKey("SOFTWARE\\orvantel\\P\\child");
    machine.CreateKey("SOFTWARE\\orvantel\\Q");
    InstallJournal keys;
    keys.Add<ActionRegister>("SOFTWARE\\orvantel", "P");
    keys.Add<ActionRegister>("SOFTWARE\\orvantel", "Q");
    // Keeping P because of its sub-key is not a failure, so the list is empty although only Q was
    // removed.
    EXPECT_TRUE(keys.UndoAll(env).empty());
    EXPECT_TRUE(machine.KeyExists("SOFTWARE\\orvantel\\P"));  // it has a sub-key
    EXPECT_FALSE(machine.KeyExists("SOFTWARE\\orvantel\\Q"));

    WriteAll(dir / "lib/shared.so", "s");
    // Three calls bring the count to 3, as if three products used the file; the undo below takes
    // one away.
    UpdateSharedFileCount(machine, "shared.so", dir / "lib/shared.so", "1.V2.3.4");
    UpdateSharedFileCount(machine, "shared.so", dir / "lib/shared.so", "1.V2.3.4");
    UpdateSharedFileCount(machine, "shared.so", dir / "lib/shared.so", "1.V2.3.4");
    RegisterDll(machine, dir / "lib/shared.so");
    InstallJournal component;
    // The file is recorded before the component, so the component is undone first and the count is
    // already lowered when the file's turn comes.
    component.Add<ActionFile>(dir / "lib/shared.so");
    component.Add<ActionComponent>(true, dir / "lib/shared.so", "shared.so", false, false);
    EXPECT_TRUE(component.UndoAll(env).empty());
    EXPECT_EQ(machine.GetDword("SOFTWARE\\orvantel\\common\\shared.so", "reference"), 2u);
    EXPECT_TRUE(fs::exists(dir / "lib/shared.so"));  // still counted by others: kept

    // With a count of 1 the same journal, undone a second time, takes the last use away: the
    // count's key, the registration and then the file go.
    machine.SetDword("SOFTWARE\\orvantel\\common\\shared.so", "reference", 1);
    EXPECT_TRUE(component.UndoAll(env).empty());
    EXPECT_FALSE(machine.KeyExists("SOFTWARE\\orvantel\\common\\shared.so"));
    EXPECT_FALSE(machine.GetString(kRegistrationsKey, dir / "lib/shared.so"));
    EXPECT_FALSE(fs::exists(dir / "lib/shared.so"));
}

}  // namespace
