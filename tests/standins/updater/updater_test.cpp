// The updater: Update.ini read as the desktop writes it, the files put in place all together or not
// at all, and the program itself against a temporary program folder: it waits for the desktop to end,
// installs, and starts the desktop again, the old version when anything failed.

#include "platform/test_support.h"
#include "standins/updater/update_install.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

extern char** environ;

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Directory order is unspecified, so the names are sorted before tests compare them with literal
// lists. Names starting with a dot are included, so a leftover such as .a.update-new would show
// up.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the child's pid, which the caller has to reap, or -1 when the spawn fails. posix_spawn
// does not search PATH, so args[0] must be a path to the program.
pid_t start(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Blocks without a time limit until the child ends, and reaps it. A child killed by a signal has
// no exit code and gives -1, which no test here expects.
int exit_code(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Checks up to 200 times with 25 ms between, about 5 seconds, then once more. Needed for what the
// restarted desktop script writes, since it may still be running when the updater has exited.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
}

// An update as the desktop leaves it: the files and Update.ini in the update folder.
struct update_folder {
    // Gives every file the same path code; a test that needs different ones writes Update.ini
    // again. Two files yield FileCount=2 and the sections UpdateFile1 and UpdateFile2, in list
    // order.
    update_folder(const std::vector<std::pair<std::string, std::string>>& files, int path_code = 0)
    {
        std::string ini = "[Update]\r\nFileCount=" + std::to_string(files.size()) + "\r\n";
        int n = 0;
        for (const auto& [name, content] : files) {
            write_file(dir.path() + "/" + name, content);
            ini += "\r\n[UpdateFile" + std::to_string(++n) + "]\r\nName=" + name + "\r\nPath=" +
                   std::to_string(path_code) + "\r\n";
        }
        // The second [Update] section makes the reader cope with a section name that comes twice:
        // FileCount stands in the first.
        write_file(dir.path() + "/Update.ini", ini + "[Update]\r\nregreset=0\r\n");
    }
    const std::string& path() const { return dir.path(); }
    temp_dir dir;
};

}  // namespace

TEST(UpdaterIni, ReadsWhatTheDesktopWritesAndRefusesWhatItWouldNot)
{
    update_folder good({{"a.txt", "a"}, {"b.txt", "b"}});
    std::vector<updater::update_file> files;
    std::string error;
    ASSERT_TRUE(updater::read_update_ini(good.path(), files, error)) << error;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "a.txt");
    EXPECT_EQ(files[1].name, "b.txt");
    EXPECT_EQ(files[1].path_code, updater::kPlainFile);

    struct bad_case {
        const char* what;
        std::string ini;
    };
    const std::vector<bad_case> cases = {
        {"no count", "[Update]\r\n"},
        {"negative count", "[Update]\r\nFileCount=-1\r\n"},
        {"count past the entries", "[Update]\r\nFileCount=2\r\n[UpdateFile1]\r\nName=a\r\nPath=0\r\n"},
        {"a folder in the name", "[Update]\r\nFileCount=1\r\n[UpdateFile1]\r\nName=../a\r\nPath=0\r\n"},
        {"a backslash in the name", "[Update]\r\nFileCount=1\r\n[UpdateFile1]\r\nName=..\\a\r\nPath=0\r\n"},
        {"the parent folder", "[Update]\r\nFileCount=1\r\n[UpdateFile1]\r\nName=..\r\nPath=0\r\n"},
        {"the list itself", "[Update]\r\nFileCount=1\r\n[UpdateFile1]\r\nName=Update.ini\r\nPath=0\r\n"},
        // Beside a, the updater stages ".a.update-new" and keeps the old a as ".a.update-old": entries of
        // those names would be swapped in as a or deleted as a's old copy.
        {"another entry's staged name", "[Update]\r\nFileCount=2\r\n[UpdateFile1]\r\nName=.a.update-new\r\nPath=0\r\n"
                                        "[UpdateFile2]\r\nName=a\r\nPath=0\r\n"},
        {"another entry's kept name", "[Update]\r\nFileCount=2\r\n[UpdateFile1]\r\nName=.a.update-old\r\nPath=0\r\n"
                                      "[UpdateFile2]\r\nName=a\r\nPath=0\r\n"},
        {"unknown path code", "[Update]\r\nFileCount=1\r\n[UpdateFile1]\r\nName=a\r\nPath=7\r\n"},
        {"path code not a number", "[Update]\r\nFileCount=1\r\n[UpdateFile1]\r\nName=a\r\nPath=x\r\n"},
    };
    for (const bad_case& c : cases) {
        temp_dir dir;
        write_file(dir.path() + "/Update.ini", c.ini);
        EXPECT_FALSE(updater::read_update_ini(dir.path(), files, error)) << c.what;
    }
    // A folder without Update.ini is a failure, not an update of zero files.
    temp_dir empty;
    EXPECT_FALSE(updater::read_update_ini(empty.path(), files, error));
}

// The list handed to install decides the kind of file: the fixture's Update.ini gives tool path
// code 0, yet it must end up executable because the list says kProgramFile.
TEST(UpdaterInstall, ReplacesEveryFileAndAddsNewOnes)
{
    temp_dir program;
    write_file(program.path() + "/a.txt", "old a");
    ::chmod((program.path() + "/a.txt").c_str(), 0640);
    write_file(program.path() + "/kept.txt", "kept");
    update_folder update({{"a.txt", "new a"}, {"tool", "#!/bin/sh\n"}});
    std::string error;
    ASSERT_TRUE(updater::install(update.path(), program.path(),
                                 {{"a.txt", updater::kPlainFile}, {"tool", updater::kProgramFile}}, error))
        << error;
    EXPECT_EQ(read_file(program.path() + "/a.txt"), "new a");
    EXPECT_EQ(read_file(program.path() + "/kept.txt"), "kept");
    struct stat st {};
    ASSERT_EQ(::stat((program.path() + "/a.txt").c_str(), &st), 0);
    // The mask drops the file type bits, so a regular file's 0100640 compares as 0640, the mode
    // set by hand before the install.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
    ASSERT_EQ(::stat((program.path() + "/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The exact list also shows that no staged or kept copy stays behind and that Update.ini
    // itself is not installed.
    EXPECT_EQ(names_in(program.path()), (std::vector<std::string>{"a.txt", "kept.txt", "tool"}));
}

// Every case spoils c.txt, the last of three entries, so a failure while putting in place comes
// after a.txt was replaced and new.txt added. Undoing must then bring back the old a.txt but
// delete new.txt, which had no earlier copy.
TEST(UpdaterInstall, AFailureHalfwayLeavesTheOldVersionAsItWas)
{
    struct failure_case {
        const char* what;
        std::function<void(const std::string& program, const std::string& update)> prepare;
    };
    const std::vector<failure_case> cases = {
        // Copying in: the third file is not in the update folder.
        {"a file missing from the update", [](const std::string&, const std::string& u) { ::unlink((u + "/c.txt").c_str()); }},
        // Read through one descriptor that is checked: a link in the update folder is not followed.
        {"a link in the update",
         [](const std::string&, const std::string& u) {
             ::unlink((u + "/c.txt").c_str());
             ::symlink("/etc/hostname", (u + "/c.txt").c_str());
         }},
        // Putting in place: the second file is done when the third target turns out to be a folder.
        {"a target that is a folder",
         [](const std::string& p, const std::string&) {
             ::unlink((p + "/c.txt").c_str());
             ::mkdir((p + "/c.txt").c_str(), 0700);
         }},
        {"a target that is a link",
         [](const std::string& p, const std::string&) {
             ::unlink((p + "/c.txt").c_str());
             ::symlink("/etc/hostname", (p + "/c.txt").c_str());
         }},
    };
    for (const failure_case& c : cases) {
        temp_dir program;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(program.path() + "/" + name, std::string("old ") + name);
        update_folder update({{"a.txt", "new a"}, {"new.txt", "new"}, {"c.txt", "new c"}});
        c.prepare(program.path(), update.path());
        // Taken after prepare, so the snapshot describes the folder as install finds it, including
        // a c.txt that is now a folder or a link.
        const std::vector<std::string> before = names_in(program.path());
        std::string error;
        EXPECT_FALSE(updater::install(update.path(), program.path(),
                                      {{"a.txt", 0}, {"new.txt", 0}, {"c.txt", 0}}, error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(read_file(program.path() + "/a.txt"), "old a.txt") << c.what;
        EXPECT_EQ(read_file(program.path() + "/b.txt"), "old b.txt") << c.what;
        EXPECT_EQ(names_in(program.path()), before) << c.what << ": something was left behind";
    }
}

TEST(UpdaterInstall, WaitsForTheDesktopToEnd)
{
    const pid_t desktop = start({"/bin/sleep", "30"});
    ASSERT_GT(desktop, 0);
    EXPECT_FALSE(updater::wait_for_exit(desktop, std::chrono::milliseconds(100)));
    ::kill(desktop, SIGTERM);
    ::waitpid(desktop, nullptr, 0);
    // Both the kill and the waitpid must come first: a dead child that has not been reaped stays
    // as a zombie and keeps its pid.
    EXPECT_TRUE(updater::wait_for_exit(desktop, std::chrono::milliseconds(100)));
}

// The whole program against a temporary program folder whose desktop is a script that notes its start.
struct UpdaterProgram : ::testing::Test {
    void SetUp() override
    {
        // The script appends, so a second start would add a second line and fail the tests' exact
        // comparison.
        desktop_script = "#!/bin/sh\necho old >> '" + starts + "'\n";
        write_file(program.path() + "/Tambra_Client", desktop_script);
        ::chmod((program.path() + "/Tambra_Client").c_str(), 0755);
        write_file(program.path() + "/data.txt", "old data");
    }
    // Runs one update from start to end and returns the updater's exit code. A sleeping process
    // plays the desktop; it is the test's child, not the updater's, so it has to be reaped here
    // before its pid disappears.
    int run_update(const std::string& update_folder)
    {
        const pid_t desktop = start({"/bin/sleep", "30"});
        const pid_t updater = start({UPDATER_PROGRAM, "Update", std::to_string(desktop), update_folder, program.path() + "/"});
        EXPECT_GT(updater, 0);
        // The updater waits while the desktop runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // With WNOHANG, 0 means the child exists and is still running.
        EXPECT_EQ(::waitpid(updater, nullptr, WNOHANG), 0) << "the updater did not wait for the desktop";
        EXPECT_EQ(read_file(program.path() + "/data.txt"), "old data");
        ::kill(desktop, SIGTERM);
        ::waitpid(desktop, nullptr, 0);
        return exit_code(updater);
    }
    // Declaration order matters: starts is built from scratch.path(). That file lies outside the
    // program folder so that it does not appear in the folder listings the tests compare.
    temp_dir program, scratch;
    std::string starts = scratch.path() + "/starts.txt";
    std::string desktop_script;
};

TEST_F(UpdaterProgram, ReplacesTheOldVersionAndStartsTheNewOne)
{
    // The fixture gives both files path code 0, so Update.ini is written again below with code 1
    // for the script.
    update_folder update({{"Tambra_Client", "#!/bin/sh\necho new >> '" + starts + "'\n"}, {"data.txt", "new data"}});
    // The desktop is a program, the data a plain file.
    write_file(update.path() + "/Update.ini",
               "[Update]\r\nFileCount=2\r\n\r\n[UpdateFile1]\r\nName=Tambra_Client\r\nPath=1\r\n"
               "\r\n[UpdateFile2]\r\nName=data.txt\r\nPath=0\r\n[Update]\r\nregreset=1\r\n");
    EXPECT_EQ(run_update(update.path()), 0);
    EXPECT_EQ(read_file(program.path() + "/data.txt"), "new data");
    // The updater may exit before the script it started has written, hence the polling. A single
    // line reading new means the old version was not started as well.
    EXPECT_TRUE(eventually([&] { return read_file(starts) == "new\n"; })) << read_file(starts);
    EXPECT_EQ(names_in(program.path()), (std::vector<std::string>{"Tambra_Client", "data.txt"}));
}

// data.txt comes first in the list and is intact, yet it must not stay installed, because the file
// after it is missing. Exit code 1 reports the failed update.
TEST_F(UpdaterProgram, AFailedUpdateStartsTheOldVersionAgain)
{
    update_folder update({{"data.txt", "new data"}, {"Tambra_Client", "#!/bin/sh\necho new >> '" + starts + "'\n"}});
    ::unlink((update.path() + "/Tambra_Client").c_str());  // lost halfway
    EXPECT_EQ(run_update(update.path()), 1);
    EXPECT_EQ(read_file(program.path() + "/data.txt"), "old data");
    EXPECT_EQ(read_file(program.path() + "/Tambra_Client"), desktop_script);
    EXPECT_TRUE(eventually([&] { return read_file(starts) == "old\n"; })) << read_file(starts);
    EXPECT_EQ(names_in(program.path()), (std::vector<std::string>{"Tambra_Client", "data.txt"}));
}

// In order: no arguments, an unknown command, a process id of 0, and an update folder that is not
// absolute. Code 2 tells a wrong command line apart from 1, a failed update.
TEST_F(UpdaterProgram, RefusesAWrongCommandLine)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {UPDATER_PROGRAM},
             {UPDATER_PROGRAM, "Install", "1", "/tmp", "/tmp/"},
             {UPDATER_PROGRAM, "Update", "0", "/tmp", "/tmp/"},
             {UPDATER_PROGRAM, "Update", "1", "relative", "/tmp/"}}) {
        EXPECT_EQ(exit_code(start(args)), 2);
    }
    EXPECT_FALSE(exists(starts));
}
