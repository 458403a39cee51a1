/*
 * Crashes a death-test child on purpose and has the parent inspect what is left on disk. The child
 * opens an outcome file, installs the crash handler with record_outcome as its hook, then brings
 * on a fatal signal. The parent checks which signal ended the child, then the dump folder and the
 * outcome line. Results pass between the two through the fixture's temporary folder, because
 * variables set in the child never reach the parent. The last test exercises the text buffer
 * alone, without a crash.
 */
#include "platform/crash_dump.h"

#include "platform/crash_dump_text.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace crash_dump = platform::crash_dump;

namespace {

// Set in the child before the handler is installed, as the hook only writes to it; the parent's
// copy stays -1.
int g_outcome_fd = -1;

// The hook of the crashing child: one line "<outcome> <errno> <path>" for the parent to read.
void record_outcome(const crash_dump::result& r)
{
    // Built in a fixed buffer and written straight to the descriptor: this runs in a crashing
    // process, where the heap and stdio may be unusable.
    crash_dump::text line;
    line.number(static_cast<int>(r.what)).add(" ").number(r.error).add(" ").add(r.path).add("\n");
    crash_dump::write_all(g_outcome_fd, line.c_str(), line.size());
}

void crash_by(int sig)
{
    if (sig == SIGSEGV) {
        // The volatile makes the compiler emit the store instead of reasoning about a constant bad
        // address. 16 lies in the unmapped first page and is the 0x10 that
        // ReportNamesTheFaultingAddress looks for.
        volatile uintptr_t bad_address = 16;
        *reinterpret_cast<volatile int*>(bad_address) = 1;
    } else if (sig == SIGABRT) {
        std::abort();
    } else {
        std::raise(sig);
    }
}

class CrashDump : public ::testing::Test {
protected:
    // Runs in the death test's child process.
    void crash_with_report(const std::string& dump_dir, int sig)
    {
        g_outcome_fd = ::open(outcome_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A normal exit never satisfies KilledBySignal, so a failed install cannot pass for a
        // crash.
        if (!crash_dump::install(dump_dir, "app", record_outcome)) std::_Exit(3);
        crash_by(sig);
    }

    std::string outcome_path() const { return root_.path() + "/outcome"; }
    std::string outcome() const { return test_support::read_file(outcome_path()); }

    static std::vector<std::string> files_in(const std::string& dir)
    {
        std::vector<std::string> names;
        // With an error code a missing folder gives an empty list instead of an exception, and the
        // callers' size checks then fail cleanly.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

    test_support::temp_dir root_;
};

}  // namespace

TEST_F(CrashDump, FatalSignalLeavesReportAndEndsBySignal)
{
    const struct {
        int sig;
        const char* line;
        // False leaves the folder to be made by the code under test; true covers one that is
        // already there.
        bool folder_exists;
    } cases[] = {{SIGSEGV, "signal: 11 (SIGSEGV)", false},
                 {SIGABRT, "signal: 6 (SIGABRT)", true},
                 {SIGBUS, "signal: 7 (SIGBUS)", false},
                 {SIGFPE, "signal: 8 (SIGFPE)", false},
                 {SIGILL, "signal: 4 (SIGILL)", false}};
    // Only the shape can be checked, as the time is not known: app-3月5日14时7分9秒12.dmp matches, with
    // one or two digits in each place.
    const std::regex report_name("app-[0-9]{1,2}月[0-9]{1,2}日[0-9]{1,2}时[0-9]{1,2}分[0-9]{1,2}秒[0-9]{1,2}\\.dmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string dump_dir = root_.path() + "/dump" + std::to_string(c.sig);
        if (c.folder_exists) {
            ASSERT_EQ(::mkdir(dump_dir.c_str(), 0700), 0);
        }

        // The child must die of the original signal, so a handler that wrote its report and then
        // exited normally would fail here.
        EXPECT_EXIT(crash_with_report(dump_dir, c.sig), ::testing::KilledBySignal(c.sig), "");

        const std::vector<std::string> files = files_in(dump_dir);
        // Fatal on a mismatch, because files[0] is read below.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(std::regex_match(files[0], report_name)) << files[0];
        const std::string path = dump_dir + "/" + files[0];
        EXPECT_EQ(outcome(), "0 0 " + path + "\n");
        const std::string report = test_support::read_file(path);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(report.rfind("app crashed\n", 0), 0u) << report;
        EXPECT_NE(report.find(std::string(c.line) + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("backtrace:\n"), std::string::npos) << report;
        EXPECT_NE(report.find("platform_tests("), std::string::npos) << report;  // frames of this program
    }
}

// Deep enough to overflow any thread's stack; the volatile keeps the frames.
int overflow(int depth)
{
    // At 1 KiB or more a frame, an 8 MiB stack is gone within about 8000 calls, long before depth
    // could wrap to a negative value.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // The addition after the inner call keeps this from being a tail call, which could run in a
    // single frame.
    return depth < 0 ? frame[0] : overflow(depth + 1) + frame[0];
}

TEST_F(CrashDump, StackOverflowOnAWorkerThreadLeavesAReport)
{
    const std::string dump_dir = root_.path() + "/dump";
    EXPECT_EXIT(
        {
            g_outcome_fd = ::open(outcome_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (!crash_dump::install(dump_dir, "app", record_outcome)) std::_Exit(3);
            std::thread([] {
                // A handler cannot run on a stack that has just overflowed, and an alternate
                // signal stack belongs to one thread, so the worker needs its own before it
                // recurses.
                const crash_dump::thread_signal_stack signal_stack;
                overflow(0);
            }).join();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    ASSERT_EQ(files_in(dump_dir).size(), 1u);
    EXPECT_EQ(outcome().substr(0, 4), "0 0 ");
}

TEST_F(CrashDump, ReportNamesTheFaultingAddress)
{
    const std::string dump_dir = root_.path() + "/dump";
    EXPECT_EXIT(crash_with_report(dump_dir, SIGSEGV), ::testing::KilledBySignal(SIGSEGV), "");
    const std::vector<std::string> files = files_in(dump_dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(test_support::read_file(dump_dir + "/" + files[0]).find("address: 0x0000000000000010\n"),
              std::string::npos);
}

TEST_F(CrashDump, FailuresAreReportedToTheHookAndStillEndTheProcess)
{
    // A dump folder whose parent is missing is not created: no report at all.
    EXPECT_EXIT(crash_with_report(root_.path() + "/missing/dump", SIGSEGV), ::testing::KilledBySignal(SIGSEGV), "");
    // Outcome 1 with errno 0 and an empty path, hence the space right before the newline.
    EXPECT_EQ(outcome(), "1 0 \n");
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/missing"));

    // A file in the folder's place: the report cannot be created in it.
    const std::string in_the_way = root_.path() + "/dump";
    test_support::write_file(in_the_way, "x");
    EXPECT_EXIT(crash_with_report(in_the_way, SIGSEGV), ::testing::KilledBySignal(SIGSEGV), "");
    const std::string text = outcome();
    // Here the path that was tried is reported too; only its start is compared, as the rest of the
    // name holds the time.
    EXPECT_EQ(text.rfind("2 " + std::to_string(ENOTDIR) + " " + in_the_way + "/app-", 0), 0u) << text;
}

TEST(CrashDumpText, NumbersAndAddressesAreFormattedWithoutStdio)
{
    crash_dump::text line;
    line.number(-42).add("|").number(7, 3, '0').add("|").number(123, 6).add("|").hex(0xbeef);
    EXPECT_STREQ(line.c_str(), "-42|007|   123|0x000000000000beef");

    crash_dump::text full;
    full.add(std::string(crash_dump::text::kCapacity + 10, 'x').c_str());
    EXPECT_EQ(full.size(), crash_dump::text::kCapacity - 1);  // cut, still terminated
}
