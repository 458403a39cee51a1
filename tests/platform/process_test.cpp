// Whether another process is stopped, as the kernel reports it, also for a program whose name holds
// what the report's own fields look like.

#include "platform/process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(ProcessStopped, FollowsStopAndContinue)
{
    test_support::temp_dir dir;
    // The name the kernel reports is the program's file name: one that reads as a stopped state.
    for (const std::string name : {"sleep", "x) T (y"}) {
        SCOPED_TRACE(name);
        const std::string program = dir.path() + "/" + name;
        std::filesystem::create_symlink("/bin/sleep", program);
        const pid_t child = platform::spawn(program, {program, "30"}, {});
        ASSERT_GT(child, 0);
        EXPECT_TRUE(eventually([&] { return platform::program_name(child) == name; }));
        EXPECT_FALSE(platform::process_stopped(child));
        ASSERT_EQ(::kill(child, SIGSTOP), 0);
        EXPECT_TRUE(eventually([&] { return platform::process_stopped(child); }));
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        EXPECT_TRUE(eventually([&] { return !platform::process_stopped(child); }));
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        EXPECT_FALSE(platform::process_stopped(child)) << "ended";
    }
}

}  // namespace
