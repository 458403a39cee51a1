/*
 * Kills a child process with a bad memory write and checks what the crash handler leaves in the
 * log and the dump. The fixture prepares a temporary folder, a log holding one ordinary line and
 * the environment variable naming that folder. Each test crashes the child through
 * crash_and_read_log, then reads the files from the parent, since the child's memory is gone.
 */
#include "service/foundation/mdump.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs in the death test's child: the log file takes the crash's FATAL line, then the process crashes.
void crash_with_log(const std::string& log_path)
{
    // Without O_CREAT the open fails unless SetUp has written the log; O_APPEND puts the crash's
    // line after the earlier one.
    const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND);
    // Codes 3 and 4 mark a failed setup: the child then exits instead of dying by SIGSEGV, so
    // KilledBySignal does not match.
    if (log_fd < 0) std::_Exit(3);
    quorvex::set_crash_log_descriptor(log_fd);
    quorvex::set_dump_app_name("Quorvex");
    if (!quorvex::install_crash_dump_filter()) std::_Exit(4);
    // Volatile keeps the compiler from dropping the store; address 16 lies in the unmapped first
    // page, so writing there raises SIGSEGV.
    volatile uintptr_t bad_address = 16;
    *reinterpret_cast<volatile int*>(bad_address) = 1;
}

std::string last_line(std::string text)
{
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);  // npos + 1 is the whole text
}

const char* const kFatalHeader = "[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [ 0-9]{5}[0-9] FATAL ";

class CrashDumpFilter : public ::testing::Test {
protected:
    void SetUp() override { test_support::write_file(log_path_, "20240301 10:00:00.000     12 INFO  earlier line\n"); }

    std::string crash_and_read_log()
    {
        EXPECT_EXIT(crash_with_log(log_path_), ::testing::KilledBySignal(SIGSEGV), "");
        return test_support::read_file(log_path_);
    }

    // Declared first because the members below are initialised from its path.
    test_support::temp_dir root_;
    test_support::scoped_env documents_{"ORVANTEL_COMMON_DOCUMENTS", root_.path().c_str()};
    const std::string data_dir_ = root_.path() + "/Orvantel";
    const std::string log_path_ = root_.path() + "/service.log";
};

}  // namespace

TEST_F(CrashDumpFilter, LogEndsWithFatalLineNamingTheDump)
{
    ASSERT_EQ(::mkdir(data_dir_.c_str(), 0700), 0);
    const std::string log = crash_and_read_log();

    EXPECT_EQ(log.rfind("20240301 10:00:00.000     12 INFO  earlier line\n", 0), 0u);
    std::smatch named;
    const std::string line = last_line(log);
    ASSERT_TRUE(std::regex_match(line, named, std::regex(std::string(kFatalHeader) + "Saved dump file to '(.*)'")))
        << line;
    const std::string dump = named[1];
    EXPECT_EQ(dump.rfind(data_dir_ + "/dump/Quorvex-", 0), 0u) << dump;
    EXPECT_NE(test_support::read_file(dump).find("signal: 11 (SIGSEGV)\n"), std::string::npos);
}

TEST_F(CrashDumpFilter, MissingDataFolderLogsTheFolderFailure)
{
    const std::string log = crash_and_read_log();
    EXPECT_TRUE(std::regex_match(last_line(log), std::regex(std::string(kFatalHeader) + "创建dump文件夹失败")))
        << log;
    EXPECT_FALSE(std::filesystem::exists(data_dir_));
}
