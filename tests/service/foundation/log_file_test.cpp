/*
 * Drives a log file writer with a fake clock and checks which dated files it makes and what each
 * holds after a start, a roll by size or day, and a failed open. The fixture sets the time zone
 * and a scratch folder, so names follow from the clock's value when a file is opened. Text is read
 * back only after a flush or the writer's destruction. The last two tests set up logging for a
 * whole process, and do so in a child that exits, which keeps that state out of the other tests.
 */
#include "service/foundation/LogFile.h"

#include "platform/test_support.h"
#include "service/foundation/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

using quorvex::LogFile;
using test_support::read_file;

namespace {

// Shared by the tests, so each one sets it before building a LogFile.
time_t g_now;
time_t fake_clock() { return g_now; }

// The tm fields count years from 1900 and months from 0: March 2024 goes in as 124 and 2.
time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

std::vector<std::string> files_below(const std::string& dir)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    // Directory iteration has no set order; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// Local time is UTC here, so that folder and file names follow from the fake clock.
class LogFileTest : public ::testing::Test {
protected:
    // tz_ is built before this body runs, so tzset reads the new zone.
    LogFileTest() : tz_("TZ", "UTC") { tzset(); }
    ~LogFileTest() override { tzset(); }

    std::string path(const std::string& relative) const { return dir_.path() + "/" + relative; }
    std::vector<std::string> files() const { return files_below(dir_.path()); }

    test_support::scoped_env tz_;
    test_support::temp_dir dir_;
};

const time_t kMorning = utc(2024, 3, 5, 9, 5, 7);

}  // namespace

TEST_F(LogFileTest, DayFolderAndFileNameUseTheLocalTime)
{
    // The hour is padded with a blank, not a zero: 09:05:07 becomes " 90507", while 23:59:58
    // becomes "235958".
    const struct {
        time_t when;
        const char* name;
    } cases[] = {{kMorning, "2024-03-05/Quorvex_20240305- 90507.log"},
                 {utc(2023, 12, 31, 23, 59, 58), "2023-12-31/Quorvex_20231231-235958.log"}};
    for (const auto& c : cases) {
        g_now = c.when;
        LogFile file(dir_.path(), "Quorvex", LogFile::kRollSize, fake_clock);
        file.append("line\n", 5);
        file.flush();
        EXPECT_EQ(read_file(path(c.name)), "line\n");
    }
    EXPECT_EQ(files().size(), 2u);
}

TEST_F(LogFileTest, RollsWhenTheFileTookMoreThanTheRollSize)
{
    g_now = kMorning;
    LogFile file(dir_.path(), "Quorvex", 100, fake_clock);
    // Moves on one second, so that the rolled file gets a name of its own.
    g_now += 1;
    file.append(std::string(60, 'a').data(), 60);
    file.append(std::string(40, 'b').data(), 40);
    EXPECT_EQ(files().size(), 1u) << "exactly the roll size stays in the file";

    // "c" brings the file to 101 bytes, past the limit of 100, and still lands in it; "d" is the
    // first text in the new file.
    file.append("c", 1);
    file.append("d", 1);
    file.flush();
    EXPECT_EQ(files().size(), 2u);
    EXPECT_EQ(read_file(path("2024-03-05/Quorvex_20240305- 90507.log")), std::string(60, 'a') + std::string(40, 'b') + "c");
    EXPECT_EQ(read_file(path("2024-03-05/Quorvex_20240305- 90508.log")), "d");
}

TEST_F(LogFileTest, SecondRollInOneSecondKeepsTheFile)
{
    g_now = kMorning;
    LogFile file(dir_.path(), "Quorvex", 10, fake_clock);
    file.append("0123456789ab", 12);
    // The 12 bytes before it passed the limit of 10, but the clock has not moved and the new name
    // equals the old. The text must be added there, not replace what is written.
    file.append("cd", 2);
    file.flush();
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(read_file(files()[0]), "0123456789abcd");
}

TEST_F(LogFileTest, RestartInTheSameSecondAppendsToTheSameFile)
{
    g_now = kMorning;
    // Each temporary closes its file at the end of its statement, so no flush is needed. The
    // second one opens the same name and must not empty it.
    LogFile(dir_.path(), "Quorvex", LogFile::kRollSize, fake_clock).append("first\n", 6);
    LogFile(dir_.path(), "Quorvex", LogFile::kRollSize, fake_clock).append("second\n", 7);
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(read_file(files()[0]), "first\nsecond\n");
}

TEST_F(LogFileTest, FailedRollKeepsWritingToTheOldFile)
{
    g_now = kMorning;
    LogFile file(dir_.path(), "Quorvex", 10, fake_clock);
    g_now += 1;
    std::filesystem::create_directories(file.file_name(g_now));  // a folder in the way of the new file
    // Passes the limit of 10 and so calls for a roll, which fails because the new name is a
    // folder.
    file.append("0123456789ab", 12);
    file.append("still here", 10);
    file.flush();
    EXPECT_EQ(read_file(path("2024-03-05/Quorvex_20240305- 90507.log")), "0123456789abstill here");
}

TEST_F(LogFileTest, LinesWaitForTheFirstFileThatCanBeOpened)
{
    g_now = kMorning;
    test_support::write_file(path("2024-03-05"), "a file in the way of the day folder");
    LogFile file(dir_.path(), "Quorvex", LogFile::kRollSize, fake_clock);
    file.append("dropped\n", 8);
    file.flush();
    std::filesystem::remove(path("2024-03-05"));
    // The file is named after the second of the append that manages to open it, not after the
    // writer's construction.
    g_now += 1;
    file.append("kept\n", 5);
    file.flush();
    EXPECT_EQ(read_file(path("2024-03-05/Quorvex_20240305- 90508.log")), "kept\n");
}

TEST_F(LogFileTest, NewUtcDayIsNoticedOnThe1026thAppend)
{
    g_now = utc(2024, 3, 5, 23, 59, 59);
    LogFile file(dir_.path(), "Quorvex", LogFile::kRollSize, fake_clock);
    // It is now 00:00:01 on the next day, but 1025 appends go by without a new file. The 1026th
    // "x" still goes to the old one, and "y" is the first text in the new one.
    g_now += 2;
    for (int i = 0; i < 1025; ++i) file.append("x", 1);
    EXPECT_EQ(files().size(), 1u);
    file.append("x", 1);
    file.append("y", 1);
    file.flush();
    ASSERT_EQ(files().size(), 2u);
    EXPECT_EQ(read_file(path("2024-03-06/Quorvex_20240306- 00001.log")), "y");
}

TEST(InitLoggingDeathTest, LinesOfEveryLevelGoToTheDayFileInAPrivateDataFolder)
{
    // The "fast" style forks at the statement, so the child writes to the folder made here and the
    // parent can look into it afterwards. The "threadsafe" style would start the test again from
    // its top, temp_dir included.
    GTEST_FLAG_SET(death_test_style, "fast");
    test_support::temp_dir documents;
    test_support::scoped_env env("ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str());
    // The level starts at INFO, so the trace line gets through only if init_logging lowers it.
    // _Exit flushes no streams, so the line must have been written out by then.
    EXPECT_EXIT(
        {
            quorvex::Logger::setLogLevel(quorvex::INFO);
            quorvex::init_logging();
            LOG_TRACE << "traced";
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    const std::string data_dir = documents.path() + "/Orvantel";
    struct stat st;
    ASSERT_EQ(::stat(data_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::vector<std::string> logs = files_below(data_dir + "/log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("/Quorvex_"), std::string::npos);
    const std::string text = read_file(logs[0]);
    // Comparing all that follows the first 29 characters also shows that the file holds no second
    // line.
    EXPECT_EQ(text.substr(29), "TRACE traced\n");
}

// Lines written on other threads while the log file is replaced go to one file or the other.
TEST(InitLoggingDeathTest, FileMayBeReplacedWhileOtherThreadsWrite)
{
    // Here only the child's exit code is checked, so it may run the test anew with a folder of its
    // own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::temp_dir documents;
    test_support::scoped_env env("ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str());
    EXPECT_EXIT(
        {
            quorvex::init_logging();
            std::atomic<bool> stop{false};
            std::vector<std::thread> writers;
            for (int i = 0; i < 3; ++i) {
                // The writers use stop by reference until they are joined, ahead of the exit.
                writers.emplace_back([&stop] {
                    while (!stop) LOG_INFO << "busy";
                });
            }
            for (int i = 0; i < 20; ++i) quorvex::init_logging();
            stop = true;
            for (std::thread& w : writers) w.join();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
