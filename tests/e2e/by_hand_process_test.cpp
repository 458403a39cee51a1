// The README's steps by hand, typed at a person's pace into the simulator and the shell: each is
// taken, none refused.

#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A person reads the last answer before typing the next command.
constexpr auto kTypingPause = 2s;

// The simulator as the README starts it, on a block of addresses of its own.
std::unique_ptr<e2e::program_run> start_simulator(const e2e::sandbox& box, std::string& prefix)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        prefix = e2e::loopback_block(attempt);
        auto sim = std::make_unique<e2e::program_run>(
            box.env(), std::vector<std::string>{PLATFORM_SIM_PROGRAM, "--address-prefix", prefix});
        if (sim->shows("platform_sim: a call comes when you type: call\n", 5s)) return sim;
    }
    return nullptr;
}

}  // namespace

TEST(ByHandProcess, TheReadmeStepsAreEachTakenAtAPersonsPace)
{
    e2e::sandbox box("by_hand");
    std::string prefix;
    const auto sim = start_simulator(box, prefix);
    ASSERT_TRUE(sim) << "no free loopback block";
    EXPECT_NE(sim->output().find("platform_sim: redirect server at " + prefix + "2, ACD at " + prefix + "6\n"),
              std::string::npos)
        << sim->output();
    e2e::program_run shell(box.env(), e2e::kShell);
    ASSERT_TRUE(shell.shows("service found, access code handed over")) << shell.output();

    const std::string state = "event 5 eventidOnClientStateChange: ";
    const struct {
        bool at_simulator;
        std::string line;
        std::string taken;  // what the shell shows once the step is taken
    } steps[] = {
        {false, "login demo 1001 1234 " + prefix + "2", state + "1 Waiting"},
        {false, "rest", state + "3 Parking"},
        {false, "ready", state + "1 Waiting"},
        {true, "call", state + "2 Ringing"},
        {false, "answer", state + "4 Talking"},
        {false, "hangup", state + "7 BackProcess"},
        {false, "unprocess", state + "1 Waiting"},
        {false, "logout", state + "0 NoLogin"},
        {false, "quit", "the service has ended, status 0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        std::this_thread::sleep_for(kTypingPause);
        const size_t before = shell.output().size();
        (step.at_simulator ? *sim : shell).line(step.line);
        EXPECT_TRUE(shell.shows_after(before, step.taken)) << shell.output();
    }
    EXPECT_EQ(shell.output().find("not sent"), std::string::npos) << shell.output();
    EXPECT_NE(sim->output().find("platform_sim: call delivered to 1001\n"), std::string::npos) << sim->output();
    EXPECT_EQ(shell.ended(), 0);
}
