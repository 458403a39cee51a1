#include "service/foundation/Logging.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using quorvex::Logger;
using quorvex::LogStream;

TEST(LogStream, PieceIsAppendedWholeOrNotAtAll)
{
    LogStream stream;
    stream << std::string(LogStream::kSize, 'x');  // would leave no free byte: dropped
    EXPECT_EQ(stream.length(), 0);
    stream << std::string(LogStream::kSize - 2, 'y');
    EXPECT_EQ(stream.length(), LogStream::kSize - 2);
    stream << "ab";  // two bytes free: a two-byte piece does not fit
    EXPECT_EQ(stream.length(), LogStream::kSize - 2);
    stream << "a";
    EXPECT_EQ(stream.length(), LogStream::kSize - 1);
}

TEST(LogStream, NumbersNeedThirtyTwoFreeBytes)
{
    LogStream stream;
    stream << -42 << " " << 0 << " " << 4000000000u << " " << true;
    EXPECT_EQ(std::string(stream.data(), stream.length()), "-42 0 4000000000 1");

    LogStream full;
    full << std::string(LogStream::kSize - 31, 'x');
    full << 7;
    EXPECT_EQ(full.length(), LogStream::kSize - 31);
}

namespace {

std::string g_captured;

void capture(const char* text, int length) { g_captured.append(text, static_cast<size_t>(length)); }

// Collects the lines of the test's log sites and puts standard output back afterwards.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_captured.clear();
        saved_level_ = Logger::logLevel();
        Logger::setOutput(capture);
    }
    void TearDown() override
    {
        Logger::resetOutput();
        Logger::setLogLevel(saved_level_);
    }

    quorvex::LogLevel saved_level_ = quorvex::INFO;
};

void write_to_stderr(const char* text, int length) { std::fwrite(text, 1, static_cast<size_t>(length), stderr); }

}  // namespace

TEST_F(LoggerTest, LineIsHeaderTextAndLineFeed)
{
    Logger::setLogLevel(quorvex::TRACE);
    const struct {
        quorvex::LogLevel level;
        const char* name;
    } cases[] = {{quorvex::TRACE, "TRACE "}, {quorvex::DEBUG, "DEBUG "}, {quorvex::INFO, "INFO  "},
                 {quorvex::WARN, "WARN  "},   {quorvex::ERROR, "ERROR "}};
    const std::regex header("[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [ 0-9]{5}[0-9] ");
    for (const auto& c : cases) {
        g_captured.clear();
        Logger(__FILE__, __LINE__, c.level).stream() << "call " << 42;
        ASSERT_EQ(g_captured.size(), 35u + 8u) << c.name;
        EXPECT_TRUE(std::regex_match(g_captured.substr(0, 29), header)) << g_captured;
        EXPECT_EQ(g_captured.substr(29), std::string(c.name) + "call 42\n");
    }

    g_captured.clear();
    LOG_WARN;
    EXPECT_EQ(g_captured.size(), 36u);  // the header and the line feed alone
}

namespace {

std::string local_second_text(time_t seconds)
{
    struct tm local;
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H:%M:%S", &local);
    return text;
}

std::string thread_id_text()
{
    char text[32];
    std::snprintf(text, sizeof text, "%6ld", static_cast<long>(::syscall(SYS_gettid)));
    return std::string(text, 6);
}

}  // namespace

// Time and thread id are kept between lines: each line must still show its own second and thread.
TEST_F(LoggerTest, HeaderShowsTheSecondAndTheThreadOfEachLine)
{
    std::string expected_thread;
    std::thread other([&] {
        expected_thread = thread_id_text();
        LOG_WARN << "other";
    });
    other.join();
    ASSERT_EQ(g_captured.substr(22, 6), expected_thread);

    // The log reads the precise clock; time() reads a coarse one that can lag it across a second.
    const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    const time_t start = now();
    for (int line = 0; line < 2; ++line) {
        // The second line waits for the next second.
        while (line == 1 && now() == start) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g_captured.clear();
        const time_t before = now();
        LOG_WARN << "here";
        const time_t after = now();
        const std::string shown = g_captured.substr(0, 17);
        EXPECT_TRUE(shown == local_second_text(before) || shown == local_second_text(after)) << g_captured;
        EXPECT_EQ(g_captured.substr(22, 6), thread_id_text());
    }
}

TEST_F(LoggerTest, SitesBelowTheCurrentLevelWriteNothing)
{
    Logger::setLogLevel(quorvex::INFO);
    LOG_TRACE << "trace";
    LOG_DEBUG << "debug";
    EXPECT_EQ(g_captured, "");
    LOG_INFO << "info";
    EXPECT_NE(g_captured.find("INFO  info\n"), std::string::npos);
}

TEST_F(LoggerTest, FullLineGetsNoLineFeed)
{
    LOG_ERROR << std::string(LogStream::kSize - 1 - 35, 'x');
    ASSERT_EQ(g_captured.size(), static_cast<size_t>(LogStream::kSize - 1));
    EXPECT_EQ(g_captured.back(), 'x');
}

TEST(LoggerDeathTest, FatalLineIsWrittenAndExitsWithFailure)
{
    EXPECT_EXIT(
        {
            Logger::setOutput(write_to_stderr);
            LOG_FATAL << "cannot go on";
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "FATAL cannot go on\n");
}

// Static destructors and exit handlers do not run: they could join the very thread that failed.
TEST(LoggerDeathTest, FatalOnAWorkerThreadEndsTheProcessAtOnce)
{
    EXPECT_EXIT(
        {
            Logger::setOutput(write_to_stderr);
            std::atexit([] { std::_Exit(0); });
            std::thread([] { LOG_FATAL << "worker gives up"; }).join();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "FATAL worker gives up\n");
}

// The initial level is read from the environment before main, so each case runs in a fresh program.
TEST(LoggerDeathTest, InitialLevelComesFromTheEnvironment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* trace;
        const char* debug;
        int level;
    } cases[] = {{nullptr, nullptr, quorvex::INFO},
                 {nullptr, "1", quorvex::DEBUG},
                 {"", nullptr, quorvex::TRACE},
                 {"1", "1", quorvex::TRACE}};
    for (const auto& c : cases) {
        test_support::scoped_env trace("MUDUO_M_LOG_TRACE", c.trace);
        test_support::scoped_env debug("MUDUO_LOG_DEBUG", c.debug);
        EXPECT_EXIT(std::_Exit(Logger::logLevel()), ::testing::ExitedWithCode(c.level), "");
    }
}
