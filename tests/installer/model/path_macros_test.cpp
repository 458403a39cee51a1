// Path macros, the path tests, and the system operations' pure rules.

#include "installer/model/PathMacros.h"
#include "installer/model/InstallJournal.h"
#include "installer/model/ShellAndServices.h"
#include "installer/model/SystemOperations.h"
#include "installer_fixture.h"

#include <optional>

using namespace installer_test;

namespace {

// Checks the helpers that turn script paths into real ones, judge paths and archive entry names,
// compare versions, count shared files and write shortcuts, without running an install. There is
// no fixture: a test builds its own PathMacros, RegistryStore or journal, mostly below a temporary
// folder. The macro tests set the fields of PathMacros first, since Expand reads them when called.
// One test alters the environment of the whole process and has to put it back before it checks
// anything.
TEST(PathMacros, ExpandsMacroPiecesOnly)
{
    PathMacros macros(SystemFolders::Below("/root"));
    macros.targetDir = "/home/u/App";
    macros.programFolder = "/media/setup/";
    macros.productName = "Orvantel";
    // A path is cut at both kinds of slash and joined with "/", and a piece is replaced when,
    // trimmed, it is exactly a known macro. So " {TargetDir} " is expanded, but "{ TargetDir }",
    // "x{TargetDir}" and the unknown "{Temp}" stay as they are. Doubled separators collapse, and
    // "/opt/{ProductName}/" loses its last slash, while a lone "{InstallDir}" keeps the one in its
    // value.
    const std::pair<const char*, std::string> cases[] = {
        {"{TargetDir}\\bin", "/home/u/App/bin"},
        {"{TargetDir}/bin", "/home/u/App/bin"},
        {" {TargetDir} \\bin", "/home/u/App/bin"},
        {"{ TargetDir }\\bin", "{ TargetDir }/bin"},
        {"{DesktopDir}", "/root/Desktop"},
        {"{InstallDir}", "/media/setup/"},
        {"{InstallDir}\\data", "/media/setup/data"},
        {"a\\\\b", "a/b"},
        {"{WindowsDir}\\uninst001", "/root/state/Orvantel/uninst001"},
        {"{Temp}\\x", "{Temp}/x"},
        {"x{TargetDir}", "x{TargetDir}"},
        {"{ProgramFolderDir}\\{ProductName}", "/root/applications/Orvantel"},
        {"/opt/{ProductName}/", "/opt/Orvantel"},
        {"{Folder}\\x", "x"},  // an empty first piece adds nothing
        {"", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(macros.Expand(path), expected) << path;
}

TEST(PathMacros, ReadsTheWebRootAndKeepsJournalsInTheStateFolder)
{
    TempDir dir;
    PathMacros macros(SystemFolders::Below(dir.path()));
    // With no value in the registry the macro expands to nothing instead of staying in the path.
    EXPECT_EQ(macros.Expand("{IISRoot}"), "");
    macros.Machine().SetString("system\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots", "/",
                               "c:\\inetpub\\wwwroot,,201");
    // The value holds more fields after the folder; what stands before the first comma is the
    // path.
    EXPECT_EQ(macros.GetIisRootPath(), "c:\\inetpub\\wwwroot");
    // The first Orvantel is the state folder, the second the product's name.
    EXPECT_EQ(macros.JournalPathFor("Orvantel"), dir / "state/Orvantel/Orvantel/uninst.al");
    // The name becomes a folder, so one that is empty, a dot name or holds either slash gets no
    // journal path at all.
    for (const char* bad : {"", "..", ".", "a/b", "a\\b"}) EXPECT_EQ(macros.JournalPathFor(bad), "") << bad;
}

// Without --system the install is the running user's, in the folders of its home, root's included;
// the machine's folders only with it.
TEST(PathMacros, FoldersAreTheUsersUnlessSystemWide)
{
    TempDir home;
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ORVANTEL_REGISTRY_DIR"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // The value is copied because the pointer from getenv need not outlive the unsetenv below;
        // nullopt keeps an unset variable apart from an empty one.
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        ::unsetenv(name);
    }
    ::setenv("HOME", home.path().c_str(), 1);
    // Both are read while HOME is the temporary folder and the other three are unset, so the
    // defaults show and not the settings of whoever runs the tests.
    const SystemFolders user = SystemFolders::FromEnvironment();
    const SystemFolders machine = SystemFolders::FromEnvironment(true);
    // Restored before the first check, so later tests in this process see their own environment
    // even when a check fails.
    for (const auto& [name, value] : saved)
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());

    EXPECT_FALSE(user.systemWide);
    for (const std::string& folder : {user.windows, user.system, user.programFiles, user.programs, user.registry,
                                      user.units, user.mimeApps})
        EXPECT_TRUE(IsPathUnder(folder, home.path())) << folder;
    EXPECT_EQ(user.windows, home / ".local/share/Orvantel");
    EXPECT_EQ(user.mimeApps, home / ".config/mimeapps.list");
    EXPECT_TRUE(machine.systemWide);
    // HOME is still the temporary folder at this point, yet it has no influence on the machine's
    // folders.
    EXPECT_EQ(machine.windows, "/var/lib/Orvantel");
    EXPECT_EQ(machine.programs, "/usr/local/share/applications");
    EXPECT_EQ(machine.units, "/etc/systemd/system");
    EXPECT_EQ(machine.mimeApps, "/etc/xdg/mimeapps.list");
}

TEST(PathTests, ComparePathsComponentWise)
{
    // Spaces at the ends and a slash after the folder do not matter. Whole names are compared, so
    // /s/bin2 is not under /s/bin, and a folder is not under itself.
    EXPECT_TRUE(IsPathUnder("/s/bin/x/a.txt", "/s/bin"));
    EXPECT_TRUE(IsPathUnder(" /s/bin/a ", "/s/bin/"));
    EXPECT_FALSE(IsPathUnder("/s/bin2/a.txt", "/s/bin"));
    EXPECT_FALSE(IsPathUnder("/s/bin", "/s/bin"));
    EXPECT_TRUE(IsDriveRoot("/"));
    // A path that does not exist is no root either.
    EXPECT_FALSE(IsDriveRoot(fs::temp_directory_path().string() + "/no-such-folder/x"));
    EXPECT_EQ(MakeRelativePath("/media/setup/files/bin/a", "/media/setup/"), "files/bin/a");
    // A path outside the base comes back unchanged, not with "../" steps.
    EXPECT_EQ(MakeRelativePath("/elsewhere/a", "/media/setup/"), "/elsewhere/a");
}

TEST(PathTests, RefuseEntriesThatCouldLeaveTheTarget)
{
    // Dots are harmful as a whole piece, not inside a name: "..a" and "a..b" are ordinary names.
    for (const char* good : {"a.txt", "bin/x/a.txt", "files/..a", "a..b/c"}) EXPECT_TRUE(IsSafeEntryName(good)) << good;
    // Besides parent steps, absolute paths and drive letters, this refuses backslashes, which
    // Expand treats as separators, and empty or "." pieces, as in "bin/" and "a//b".
    for (const char* bad : {"", "../a", "bin/../../a", "/etc/passwd", "C:/x", "c:x", "a\\..\\b", "bin/", "a//b", "./a"})
        EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
}

TEST(SystemOperations, ComparesVersionsFieldByField)
{
    // The result says how the first version stands to the second. Fields compare as numbers from
    // the left: 10 is newer than 9, and 2.V1.0.0 beats 1.V9.9.9. A different letter makes two
    // versions incomparable, and so does a missing field on both sides, even for equal texts; a
    // fifth field is ignored.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"1.V2.3.4", "1.V2.3.4", kEqual},   {"1.V2.3.4", "1.V2.3.5", kOlder},  {"1.V2.3.5", "1.V2.3.4", kNewer},
        {"1.V2.3.4", "1.X2.3.4", kNotComparable}, {"1.V2", "1.V2", kNotComparable}, {"", "1.V2.3.4", kOlder},
        {"2.V1.0.0", "1.V9.9.9", kNewer},   {"1.V10.0.0", "1.V9.0.0", kNewer},  {"1", "1.V2.3.4", kOlder},
        {"1.V2.3", "1.V2.3", kNotComparable}, {"1.V2.3.4.9", "1.V2.3.4.1", kEqual},
    };
    for (const auto& [a, b, order] : cases) EXPECT_EQ(CompareVersions(a, b), order) << a << " vs " << b;
}

TEST(SystemOperations, KindsCountsAndShortcuts)
{
    // The extension counts in any case, and it is taken from the last name of the path: the ".dll"
    // of a folder makes no library.
    EXPECT_EQ(GetComponentKind("a.OCX"), kLibrary);
    EXPECT_EQ(GetComponentKind("/x/setup.exe"), kExecutable);
    EXPECT_EQ(GetComponentKind("readme.txt"), kOtherFile);
    EXPECT_EQ(GetComponentKind("/x.dll/readme"), kOtherFile);

    TempDir dir;
    RegistryStore machine(dir / "machine.ini");
    const std::string key = "SOFTWARE\\orvantel\\common\\c.so";
    EXPECT_TRUE(UpdateSharedFileCount(machine, "c.so", "/a/c.so", "1.V1.0.0"));
    EXPECT_EQ(machine.GetDword(key, "reference"), 1u);
    // The same version from another place raises the count to 2 but keeps the path first recorded.
    UpdateSharedFileCount(machine, "c.so", "/b/c.so", "1.V1.0.0");
    EXPECT_EQ(machine.GetDword(key, "reference"), 2u);
    EXPECT_EQ(machine.GetString(key, "path"), "/a/c.so");
    // Another version starts afresh: the count drops from 2 to 1 and the path moves to /b/c.so,
    // which is why /a/c.so is no longer in use below.
    UpdateSharedFileCount(machine, "c.so", "/b/c.so", "1.V2.0.0");
    EXPECT_EQ(machine.GetDword(key, "reference"), 1u);
    EXPECT_EQ(GetSharedFileVersion(machine, "c.so"), "1.V2.0.0");
    EXPECT_TRUE(SharedFileInUse(machine, "/b/c.so"));
    EXPECT_FALSE(SharedFileInUse(machine, "/a/c.so"));

    InstallJournal journal;
    fs::create_directories(dir / "menu.lnk.d");
    EXPECT_EQ(CreateShellLink(&journal, "/opt/My App/Client", "", dir / "menu.lnk.d", "/opt/My App", "", "Client", false),
              0);
    // A name that already ends in the extension, in any case, gets no second one; "Client" above
    // gets ".desktop".
    EXPECT_EQ(CreateShellLink(&journal, "/opt/a", "", dir / "menu.lnk.d", "/opt", "", "Other.DESKTOP", false), 0);
    EXPECT_TRUE(fs::exists(dir / "menu.lnk.d/Client.desktop"));  // a folder with ".lnk" in it is no file name
    EXPECT_TRUE(fs::exists(dir / "menu.lnk.d/Other.DESKTOP"));
    // The program's path holds a space, so it has to be quoted to stay one argument.
    EXPECT_NE(ReadAll(dir / "menu.lnk.d/Client.desktop").find("Exec=\"/opt/My App/Client\"\n"), std::string::npos);
    // Each of the two links made was recorded in the journal, so an uninstall can find them.
    EXPECT_EQ(journal.Actions().size(), 2u);
    // Two layers of escaping: the desktop file's string rules turn "\\" into one backslash, and
    // the Exec rules then read that backslash as escaping the quote or dollar sign after it. So a
    // quote gets two backslashes in the file, and "%" is doubled because a single one starts a
    // field code.
    EXPECT_EQ(DesktopExecQuote("a \"b\" $c 50%"), "\"a \\\\\"b\\\\\" \\\\$c 50%%\"");
}

}  // namespace
