/*
 * Exercises an INI reader and writer that looks a key up in a data copy first and a default copy
 * second, and saves changes to the data copy. The fixture gives each test a scratch folder and
 * both paths; a test writes the text, opens an object, reads or sets keys, and compares the file
 * afterwards. A change is in the file once the object is gone, even without a call to save, so
 * many tests use an inner block or a temporary. A save merges the object's own changes into the
 * file as it then stands, under a lock file in the same folder.
 */
#include "service/foundation/ini_file.h"

#include "platform/test_support.h"
#include "service/foundation/public/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using quorvex::ini_file;
using test_support::read_file;
using test_support::write_file;

namespace {

// A data copy and a default copy in a scratch folder, which holds the lock too.
class IniFileTest : public ::testing::Test {
protected:
    // Builds a new object each time, which reads the files as they are at that moment.
    ini_file open() { return ini_file(data_, default_); }

    // Declared before the two paths, because their initialisers call dir_.path().
    test_support::temp_dir dir_;
    const std::string data_ = dir_.path() + "/Config.ini";
    const std::string default_ = dir_.path() + "/default.ini";
};

}  // namespace

// A save changes only the lines of the keys it sets: comments, blank lines, unknown keys and the order of
// the file stay as they were written.
TEST_F(IniFileTest, ParseAndSaveCases)
{
    // Replacing a key rewrites its whole line, so the note after "k=old" goes with it. A new key
    // lands after the section's last line that is not blank: below "; end of Z" but above the
    // empty line that sets off [Y].
    const struct {
        const char* about;
        const char* file;
        const char* saved;  // after setting [Z] k=v
    } cases[] = {
        {"a new section goes at the end, the order stays", "a=1\n[B]\nb=2\n[A]\nx=y\n",
         "a=1\n[B]\nb=2\n[A]\nx=y\n[Z]\nk=v\n"},
        {"text after ']' and blanks inside the brackets stay", "[ S ] trailing\nk=1\n", "[ S ] trailing\nk=1\n[Z]\nk=v\n"},
        {"blanks around '=' stay in key and value", "[S]\nkey = value\n", "[S]\nkey = value\n[Z]\nk=v\n"},
        {"the last line needs no line feed; CR LF lines are read", "[S]\r\na=1\r\nb=2", "[S]\r\na=1\r\nb=2\n[Z]\nk=v\n"},
        {"comments and blank lines stay", "; note\n\n[S]\n;x=1\n", "; note\n\n[S]\n;x=1\n[Z]\nk=v\n"},
        {"an existing key is replaced where it stands", "[Z]\nm=1\nk=old ; why\nn=2\n", "[Z]\nm=1\nk=v\nn=2\n"},
        {"both of two equal keys take the value", "[Z]\nk=1\nk=2\n", "[Z]\nk=v\nk=v\n"},
        {"a new key goes after its section's last line", "[Z]\nm=1\n; end of Z\n\n[Y]\ny=1\n",
         "[Z]\nm=1\n; end of Z\nk=v\n\n[Y]\ny=1\n"},
        {"into the last of a repeated section", "[Z]\na=1\n[T]\nt=1\n[Z]\nb=2\n[U]\n", "[Z]\na=1\n[T]\nt=1\n[Z]\nb=2\nk=v\n[U]\n"},
        {"a key below a broken header is not the section's", "[Broken\nk=1\n[Z]\nm=1\n", "[Broken\nk=1\n[Z]\nm=1\nk=v\n"},
    };
    for (const auto& c : cases) {
        write_file(data_, c.file);
        // The temporary object is destroyed at the end of this statement, so the file is already
        // saved when it is read below.
        open().set_value("Z", "k", "v");
        EXPECT_EQ(read_file(data_), c.saved) << c.about;
    }
}

TEST_F(IniFileTest, KeysBeforeAnyHeaderStayAtTheTop)
{
    // With nothing above the first header the new key becomes the first line; with lines there, it
    // follows the last of them.
    write_file(data_, "[S]\na=1\n");
    open().set_value("", "top", "1");
    EXPECT_EQ(read_file(data_), "top=1\n[S]\na=1\n");
    write_file(data_, "; head\nx=0\n[S]\na=1\n");
    open().set_value("", "top", "1");
    EXPECT_EQ(read_file(data_), "; head\nx=0\ntop=1\n[S]\na=1\n");
}

TEST_F(IniFileTest, LongLineIsReadWhole)
{
    // A reader taking lines through a fixed buffer of, say, 4096 bytes would return only part of
    // this value.
    const std::string value(5000, 'v');
    write_file(data_, "[S]\nk=" + value + "\n");
    EXPECT_EQ(open().get_string("S", "k"), value);
}

TEST_F(IniFileTest, LookupsTakeTheDataCopyFirstThenTheDefaultCopy)
{
    write_file(data_, "[S]\nempty=\nboth=data\nkey =7\nbool1=1\nword=true\nnum= 42abc\nneg=-5\nbig=70000\n");
    write_file(default_, "[S]\nempty=default\nboth=default\nonly=default\nn=12\n");
    ini_file ini = open();
    EXPECT_EQ(ini.get_string("S", "empty"), "") << "an empty value is used as found";
    EXPECT_EQ(ini.get_string("S", "both"), "data");
    EXPECT_EQ(ini.get_string("S", "only"), "default");
    EXPECT_EQ(ini.get_int("S", "n"), 12);
    // The name is the text before '=' as it stands, so the blank belongs to the key.
    EXPECT_EQ(ini.get_int("S", "key "), 7);
    EXPECT_TRUE(ini.get_bool("S", "bool1"));
    EXPECT_FALSE(ini.get_bool("S", "word"));
    // The leading blank is skipped and the number ends at the first character that is no digit.
    EXPECT_EQ(ini.get_int("S", "num"), 42);
    EXPECT_EQ(ini.get_int("S", "neg"), -5);
    EXPECT_EQ(ini.get_int("S", "big"), 70000);
    // 70000 does not fit in 16 bits. The result is 0, not the 4464 that cutting off the upper bits
    // would give.
    EXPECT_EQ(ini.get_short("S", "big"), 0) << "out of range does not parse";
    EXPECT_EQ(ini.get_short("S", "neg"), -5);
}

TEST_F(IniFileTest, KeyInNeitherCopyGivesZeroFalseAndEmpty)
{
    write_file(data_, "[S]\na=1\n");
    ini_file ini = open();
    EXPECT_EQ(ini.get_int("S", "missing"), 0);
    // The key "a" exists, but in [S]; a lookup does not go on to other sections.
    EXPECT_EQ(ini.get_short("Missing", "a"), 0);
    EXPECT_FALSE(ini.get_bool("S", "missing"));
    EXPECT_EQ(ini.get_string("S", "missing"), "");
}

TEST_F(IniFileTest, NothingIsWrittenWithoutAChange)
{
    const std::string untidy = "; installed\n[B]\nz=1\n[A]\ny=2\n";
    write_file(default_, untidy);
    {
        // The block ends the object before the files are checked, so a write on destruction would
        // show too.
        ini_file ini = open();
        EXPECT_EQ(ini.get_string("B", "z"), "1");
    }
    EXPECT_FALSE(std::filesystem::exists(data_)) << "a missing data copy stays missing";
    EXPECT_EQ(read_file(default_), untidy) << "a lookup never writes the default copy";

    write_file(data_, untidy);
    open().get_string("A", "y");
    EXPECT_EQ(read_file(data_), untidy);
}

TEST_F(IniFileTest, AnObjectWritesOnlyItsOwnChanges)
{
    write_file(data_, "[S]\nshared=0\n");
    // Takes in shared=0 now, before the other object saves its own value.
    ini_file long_lived = open();
    {
        ini_file other = open();
        other.set_value("S", "shared", "saved by other");
        other.set_int("S", "other", -3);
    }
    long_lived.set_value("S", "mine", "1");
    // Only "mine" is merged into the file as it now stands. Writing out everything this object
    // read would bring back shared=0 and lose other=-3.
    EXPECT_EQ(long_lived.save(data_), 0);
    EXPECT_EQ(read_file(data_), "[S]\nshared=saved by other\nother=-3\nmine=1\n");
    EXPECT_EQ(long_lived.get_string("S", "shared"), "0") << "an object keeps what it read";
}

TEST_F(IniFileTest, SaveReplacesTheFileWhole)
{
    write_file(data_, "[S]\na=1\n");
    ::chmod(data_.c_str(), 0640);
    {
        ini_file ini = open();
        ini.set_value("S", "b", "2");
    }
    EXPECT_EQ(read_file(data_), "[S]\na=1\nb=2\n");
    // The default copy is never created in this test, so the two names left are the data copy and
    // the lock.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), 2u) << "no temporary file is left beside Config.ini and its lock";
    // The 0640 set above has to be carried over to the file that takes the old one's place.
    EXPECT_EQ(std::filesystem::status(data_).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST_F(IniFileTest, LinesThatCannotBeReadAreKeptAsWritten)
{
    const std::string broken = "[S]\na=1\n[Broken\nlost=1\n[]\nalso=1\n[T]\nt=1\n";
    write_file(data_, broken);
    {
        ini_file ini = open();
        EXPECT_EQ(ini.get_string("T", "t"), "1") << "a broken header does not hide the rest of the file";
        EXPECT_EQ(ini.get_string("S", "lost"), "");
        // [S] ends at the broken header, so the new key goes right after a=1. Placed any lower it
        // would not be found in [S] on the next read.
        ini.set_value("S", "b", "2");
    }
    EXPECT_EQ(read_file(data_), "[S]\na=1\nb=2\n[Broken\nlost=1\n[]\nalso=1\n[T]\nt=1\n");
}

TEST_F(IniFileTest, ValueCannotAddLinesOfItsOwn)
{
    {
        ini_file ini = open();
        // Each line feed is stored as one blank, so "[", a line feed and two blanks read back as
        // "[" and three blanks. Kept as they are, the line feeds would make the rest a section
        // with a key of its own.
        ini.set_value("OutDialMode", "trunks", "[\n  {\"id\": 1}\n]\n[LoginSettings]\nLoginType=9");
    }
    ini_file ini = open();
    EXPECT_EQ(ini.get_string("LoginSettings", "LoginType"), "");
    EXPECT_EQ(ini.get_string("OutDialMode", "trunks"), "[   {\"id\": 1} ] [LoginSettings] LoginType=9");
}

TEST_F(IniFileTest, UnwritableFolderLeavesTheCallerUndisturbed)
{
    ini_file ini(dir_.path() + "/missing/Config.ini", default_);
    ini.set_value("S", "k", "v");
    // The failure shows in the return value alone; neither setting the key nor the end of the
    // object may throw.
    EXPECT_EQ(ini.save(dir_.path() + "/missing/Config.ini"), -1);
}

TEST_F(IniFileTest, NoSaveWithoutTheLockBetweenProcesses)
{
    write_file(data_, "[S]\nk=old\n");
    const log_capture log;
    {
        ini_file ini = open();
        const std::string lock = dir_.path() + "/ORVANTEL_CLIENT_ENVFILE_MUTEX.lock";
        // Removing a file that is not there is no error, so the folder can be made whether or not
        // opening has already created the lock.
        std::filesystem::remove(lock);
        ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);  // a folder in its place: no file to lock
        ini.set_value("S", "k", "new");
        EXPECT_EQ(ini.save(data_), -1);
    }
    // Read after the object is gone, so an attempt to save on destruction must have left the file
    // alone as well.
    EXPECT_EQ(read_file(data_), "[S]\nk=old\n");
    EXPECT_NE(log.lines().find("cannot take the lock"), std::string::npos);
}

// Each in a session of its own (another runtime folder, as an ssh login has): they meet at the lock
// beside the file.
TEST_F(IniFileTest, TwoProcessesSavingAtOnceKeepEveryKey)
{
    constexpr int kKeys = 100;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = ::fork();
        if (children[child] == 0) {
            const std::string session = dir_.path() + "/session" + std::to_string(child);
            ::mkdir(session.c_str(), 0700);
            ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
            for (int i = 0; i < kKeys; ++i) {
                // A new object for each key makes every round a separate read, merge and save, so
                // the two children compete for the lock throughout.
                ini_file ini(data_, default_);
                ini.set_int("S", "p" + std::to_string(child) + "_" + std::to_string(i), i);
            }
            // Leaves without running destructors: the child must neither delete the scratch folder
            // the parent still uses nor go on with the remaining tests.
            std::_Exit(0);
        }
    }
    for (pid_t child : children) {
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    }
    // Values are compared as text, because get_int gives 0 for a missing key and would hide the
    // loss of p0_0 or p1_0.
    ini_file ini = open();
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(ini.get_string("S", "p" + std::to_string(child) + "_" + std::to_string(i)), std::to_string(i));
}
