/*
 * Sets up a live call between an agent and a simulated caller, then lets a team leader's service
 * listen in, whisper and barge in. Both services log in to the same platform but keep separate
 * logs, so a step commanded at the supervisor can be confirmed at the agent. The fixture brings
 * the call to state 4 before the test body runs, because monitoring needs a call in progress.
 */
#include "e2e/agent_service.h"

#include "service/protocol/msg_numbers.h"
#include "tools/platform_sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

constexpr const char* kAgent = "7001";
constexpr const char* kSupervisor = "8001";
constexpr int kTeamLeader = 3;
// The three voices use different tones, so a recording shows who was heard.
constexpr int kCustomerHz = 440;
constexpr int kAgentHz = 600;
constexpr int kSupervisorHz = 900;

// An agent talking to a caller who speaks a tone, and a team leader, each a service of its own on
// one simulated platform.
struct MonitorProcess : ::testing::Test {
    // Members are destroyed in reverse order, so the platform outlives both services.
    std::unique_ptr<platform_sim::platform> sim;
    e2e::agent_service agent{"monitored_agent", kAgentHz};
    e2e::agent_service supervisor{"supervisor", kSupervisorHz};

    // If an ASSERT fails here, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        platform_config config;
        agent_record monitored = sim_test::test_agent();
        agent_record leader = sim_test::test_agent();
        leader.agent = kSupervisor;
        leader.login.user_role = kTeamLeader;
        config.agents = {monitored, leader};
        config.gateway_tone_hz = kCustomerHz;
        sim = sim_test::open_platform(config);
        const std::string redirect = sim->get(roles::redirect).address();
        ASSERT_TRUE(agent.start());
        ASSERT_TRUE(supervisor.start());
        // Both logins are sent before either is awaited, so they may overlap.
        ASSERT_TRUE(agent.command(std::string("login acme ") + kAgent + " s3cret " + redirect));
        ASSERT_TRUE(supervisor.command(std::string("login acme ") + kSupervisor + " s3cret " + redirect));
        ASSERT_TRUE(agent.wait_event("event 5 eventidOnClientStateChange: 1"));
        ASSERT_TRUE(supervisor.wait_event("event 5 eventidOnClientStateChange: 1"));
        scripted_call call;
        call.agent = kAgent;
        ASSERT_TRUE(sim->deliver_call(call));
        ASSERT_TRUE(agent.wait_event("event 5 eventidOnClientStateChange: 2"));
        ASSERT_TRUE(agent.command("answer"));
        ASSERT_TRUE(agent.wait_event("event 5 eventidOnClientStateChange: 4"));
    }
    void TearDown() override
    {
        // The supervisor stops first, while the agent it may still be listening to is running.
        EXPECT_TRUE(supervisor.stop());
        EXPECT_TRUE(agent.stop());
    }
};

// The team leader listens in and hears the call, whispers, ends the listen-in, listens again and
// barges in, which makes the call a three-party conference. Nothing announced the leader to the
// agent: the platform's protocol has no such announcement.
TEST_F(MonitorProcess, SupervisorListensWhispersAndBargesIn)
{
    ASSERT_TRUE(supervisor.command(std::string("monitor ") + kAgent));
    ASSERT_TRUE(supervisor.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_START_LISTEN</LC>\" | 0"));
    // Read from the agent's log, this says that the listen request of agent 8001 was accepted.
    EXPECT_TRUE(agent.box.wait_for_log("接受坐席8001的监听请求"));
    EXPECT_TRUE(supervisor.wait_heard());
    // Both tones are needed: hearing only one would mean that half of the call is missing from the
    // listen-in.
    EXPECT_TRUE(supervisor.hears(kCustomerHz)) << "the supervisor hears the customer";
    EXPECT_TRUE(supervisor.hears(kAgentHz)) << "the supervisor hears the agent";

    ASSERT_TRUE(supervisor.command("whisper"));
    ASSERT_TRUE(supervisor.command("stopwhisper"));
    ASSERT_TRUE(supervisor.command("stopmonitor"));
    ASSERT_TRUE(supervisor.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_LISTEN_FINISH</LC>\" | 0"));
    // Waits for the agent's side to close the listening stream before the next request is made.
    EXPECT_TRUE(agent.box.wait_for_log("voe close_monit_stream"));

    ASSERT_TRUE(supervisor.command(std::string("monitor ") + kAgent));
    // The 2 asks for a second occurrence, since the first listen-in has already produced the same
    // text.
    ASSERT_TRUE(supervisor.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_START_LISTEN</LC>\" | 0", 2));
    ASSERT_TRUE(supervisor.command("bargein"));
    EXPECT_TRUE(supervisor.wait_event("event 5 eventidOnClientStateChange: 15"));
    // The conference must also be requested from the platform, not just shown as state 15 at the
    // supervisor.
    EXPECT_TRUE(sim->get(roles::user_state).wait_for({quorvex::Class_Client, quorvex::Type_Client_ConferenceStart},
                                                    e2e::kProcessWait));
}

}  // namespace
