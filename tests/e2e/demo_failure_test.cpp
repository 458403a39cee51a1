// The service killed during the demo's first call: the demo ends with status 1 and names the step.

#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto kDemoCall = 60s;  // the demo reaches its call about 15 s after its start
constexpr auto kDemoEnd = 40s;

std::vector<pid_t> children_of(pid_t parent)
{
    const std::string id = std::to_string(parent);
    std::ifstream in("/proc/" + id + "/task/" + id + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;) children.push_back(child);
    return children;
}

std::string name_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The service the demo's control started: the control's one child.
pid_t demo_service(pid_t demo)
{
    for (pid_t child : children_of(demo)) {
        if (name_of(child) != "corvane") continue;
        const std::vector<pid_t> service = children_of(child);
        if (service.size() == 1) return service.front();
    }
    return -1;
}

}  // namespace

TEST(DemoFailure, AServiceKilledInACallEndsTheDemoWithItsStep)
{
    e2e::sandbox box("demo_failure");
    const auto folder = box.root() / "demo";
    const auto demo = e2e::start_demo(box, folder);
    ASSERT_TRUE(demo) << "no free loopback block";
    ASSERT_TRUE(demo->shows("event 5 eventidOnClientStateChange: 4 Talking", kDemoCall)) << demo->output();

    const pid_t service = demo_service(demo->pid());
    ASSERT_GT(service, 0) << "the service is not found under the demo's control";
    ::kill(service, SIGKILL);
    EXPECT_EQ(demo->ended(kDemoEnd), 1) << demo->output();
    EXPECT_NE(demo->output().find("the demo failed: the service ended early, in the step: the agent answers the call"),
              std::string::npos)
        << demo->output();
}
