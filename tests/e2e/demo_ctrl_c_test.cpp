// Ctrl-C at the terminal during the demo's call: the simulator, apart from the terminal's signals,
// outlives the service and hears the agent's logout; the terminal shows no raw log line.

#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Runs in a row: a race between the simulator's end and the logout shows in some runs only.
// Repeat the test (--gtest_repeat) for more.
constexpr int kRuns = 2;
constexpr auto kDemoCall = 60s;  // the demo reaches its call about 15 s after its start
// The shell waits up to 8 s for the service, then the simulator stops: room for a loaded machine.
constexpr auto kDemoEnd = 40s;

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(DemoCtrlC, TheLogoutReachesTheSimulator)
{
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        e2e::sandbox box("demo_ctrl_c");
        const auto folder = box.root() / "demo";
        const auto demo = e2e::start_demo(box, folder, run * 20);
        ASSERT_TRUE(demo) << "no free loopback block";
        ASSERT_TRUE(demo->shows("event 5 eventidOnClientStateChange: 4 Talking", kDemoCall)) << demo->output();

        demo->interrupt();
        EXPECT_EQ(demo->ended(kDemoEnd), 130) << demo->output();
        EXPECT_NE(demo->output().find("the service has ended, status 0"), std::string::npos) << demo->output();
        EXPECT_EQ(demo->output().find(" INFO "), std::string::npos) << "no raw log line on the terminal";
        EXPECT_EQ(std::filesystem::status(folder / "run").permissions(), std::filesystem::perms::owner_all);
        const std::string platform = read_all(folder / "platform.txt");
        EXPECT_NE(platform.find("acd <- (7,6) Type_Client_AgentLogout"), std::string::npos) << platform;
        EXPECT_NE(platform.find("platform_sim: stopping"), std::string::npos) << platform;
    }
}
