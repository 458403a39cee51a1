/*
 * Tests the log writer and the crash reporter by reading the files they leave in a temporary
 * folder. The crash runs in a child process, and the parent then inspects the log and the report
 * on disk.
 */
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/MiniDumper.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace {

const char* const kTimestamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

TEST(DesktopLog, AppendsTimeStampedLinesInPrivateFolders)
{
    test_support::temp_dir dir;
    const std::string folder = dir.path() + "/log/2026-12-14";
    // An empty text writes nothing and does not even create the folder.
    WriteLogLine(folder, kGuiLogFile, "");
    EXPECT_FALSE(std::filesystem::exists(folder));
    WriteLogLine(folder + "/", kGuiLogFile, "first");
    WriteLogLine(folder, kGuiLogFile, "second 中文");
    const std::string text = test_support::read_file(folder + "/Orvantel_GUI.log");
    // regex_match must cover the whole file, so a third line or stray bytes would fail it.
    EXPECT_TRUE(std::regex_match(text, std::regex(std::string(kTimestamp) + "first\n" + kTimestamp + "second 中文\n")))
        << text;
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder + "/Orvantel_GUI.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

void CrashWithDumper()
{
    MiniDumper dumper;
    // Exiting with a code of its own makes the test fail if the handler was not installed, since a
    // signal is expected.
    if (!dumper.Installed()) std::_Exit(4);
    // The volatile address keeps the compiler from reasoning about the bad write; address 16 lies
    // in the unmapped first page.
    volatile uintptr_t bad_address = 16;
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}

TEST(MiniDumper, ACrashLeavesAReportAndOneLineInDumpLog)
{
    test_support::temp_dir dir;
    // The variable must be set before the child starts, because the child inherits it.
    test_support::scoped_env documents("ORVANTEL_COMMON_DOCUMENTS", dir.path().c_str());
    const std::string data = dir.path() + "/Orvantel";
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    EXPECT_EXIT(CrashWithDumper(), ::testing::KilledBySignal(SIGSEGV), "");
    const std::string log = test_support::read_file(data + "/dump/dump.log");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(log, found, std::regex(std::string(kTimestamp) + "Saved dump file to (.*/dump/"
                                                            "Orvantel_GUI-[0-9]+月[0-9]+日[0-9]+时[0-9]+分[0-9]+秒[0-9]+\\.dmp)\n")))
        << log;
    EXPECT_TRUE(std::filesystem::exists(found[1].str()));
}

}  // namespace
