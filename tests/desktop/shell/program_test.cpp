// The Tambra_Client program as a process: headless without a display, one desktop per user.

#include "e2e/e2e_support.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;

using namespace std::chrono_literals;

namespace {

// This process's environment without a display, with the sandbox's folders and the given extras.
std::vector<std::string> environment(const e2e::sandbox& box, const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") env.push_back(entry);
    }
    for (const std::string& s : box.env()) env.push_back(s);
    for (const std::string& s : extra) env.push_back(s);
    return env;
}

// The exit status once the process ended within the limit; -1 otherwise.
int exit_status(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

}  // namespace

TEST(TambraClientProgram, WithoutDisplayItSaysSoAndEnds)
{
    e2e::sandbox box("tambra_headless");
    const pid_t pid = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, environment(box, {}));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid, e2e::kProcessWait), 1);
}

TEST(TambraClientProgram, StartsTheServiceAndASecondStartEndsQuietly)
{
    e2e::sandbox box("tambra_second");
    const auto env = environment(box, {"QT_QPA_PLATFORM=offscreen"});
    const pid_t first = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, env);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(box.wait_for_log("资源包开始加载成功"));
    EXPECT_TRUE(box.wait_for_log("Quorvex启动."));

    const pid_t second = platform::spawn(TAMBRA_PROGRAM, {TAMBRA_PROGRAM}, env);
    ASSERT_GT(second, 0);
    EXPECT_EQ(exit_status(second, e2e::kProcessWait), 0);
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0);  // the first one runs on

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
}
