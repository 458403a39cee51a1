#include "e2e/agent_service.h"
#include "e2e/service_session.h"

#include "service/protocol/conference_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/msg_numbers.h"
#include "tools/platform_sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The service against a platform that sends every message of its calls in the shortest form its
// class allows: no optional tail, and no request identifier echoed. An outside dial, a transfer to this agent, a
// conference with voice and a listen-in work all the same.

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

constexpr int kCustomerHz = 440;
constexpr int kSome = 10;  // voice packets that show a stream runs
constexpr const char* kAgent = "7001";
constexpr const char* kSupervisor = "8001";
constexpr int kTeamLeader = 3;

platform_config shortest_platform(std::vector<agent_record> agents = {sim_test::test_agent()})
{
    platform_config config;
    config.agents = std::move(agents);
    config.gateway_tone_hz = kCustomerHz;
    config.shortest_forms = call_flow_kinds();
    return config;
}

struct session : e2e::service_session {
    explicit session(const char* name) : service_session(name, shortest_platform()) {}

    bool ready()
    {
        const std::string redirect = sim->get(roles::redirect).address();
        return start() && command(std::string("login acme ") + kAgent + " s3cret " + redirect) &&
               wait_event("event 5 eventidOnClientStateChange: 1");
    }
    bool gateway_hears(media_endpoint& at, int packets)
    {
        return at.wait_until([packets](const media_endpoint::counts& c) { return c.rtp >= packets; },
                             e2e::kProcessWait)
                   .rtp >= packets;
    }
};

// The ACD's call-user reply ends after its LAN address (no invokeID): the dial connects and the
// voice reaches the gateway.
TEST(ShortestFormsProcess, OutsideDialConnects)
{
    session s("shortest_dial");
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.command("dial 13900001111"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    EXPECT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"\""));
    EXPECT_TRUE(s.gateway_hears(s.sim->gateway(), kSome));
    const role::key make_call2{quorvex::Class_Client, quorvex::Type_Client_AgentMakeCall2};
    EXPECT_EQ(s.sim->get(roles::user_state).received(make_call2).size(), 1u);
}

// The hand-over ends after theParty (no target, no media): the agent takes the customer over and
// the customer's gateway hears it.
TEST(ShortestFormsProcess, TransferToThisAgent)
{
    session s("shortest_transfer");
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.sim->consult(kAgent, "13800000000"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
    ASSERT_TRUE(s.command("answer"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 5"));
    ASSERT_TRUE(s.sim->hand_over_call(kAgent));
    ASSERT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_TRANSFER_SUCC</LC>\" | 0"));
    EXPECT_TRUE(s.gateway_hears(s.sim->gateway(), kSome));
}

// An answered customer held, a second party dialled, then the conference: its stream reaches the
// gateway's mixer.
TEST(ShortestFormsProcess, ConferenceWithVoice)
{
    session s("shortest_conference");
    ASSERT_TRUE(s.ready());
    scripted_call call;
    call.agent = kAgent;
    ASSERT_TRUE(s.sim->deliver_call(call));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
    ASSERT_TRUE(s.command("answer"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    ASSERT_TRUE(s.command("hold"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 8"));
    ASSERT_TRUE(s.command("dial 13900002222"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 12"));
    ASSERT_TRUE(s.command("conference"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 15"));
    EXPECT_TRUE(s.gateway_hears(s.sim->conference_mixer(), kSome));
    EXPECT_EQ(s.box.log().find("conference stream to 0.0.0.0"), std::string::npos);
}

// A team leader listens in on a talking agent and hears the customer.
TEST(ShortestFormsProcess, ListenIn)
{
    agent_record leader = sim_test::test_agent();
    leader.agent = kSupervisor;
    leader.login.user_role = kTeamLeader;
    const std::unique_ptr<platform_sim::platform> sim =
        sim_test::open_platform(shortest_platform({sim_test::test_agent(), leader}));
    e2e::agent_service agent("shortest_monitored", 600);
    e2e::agent_service supervisor("shortest_supervisor", 900);
    const std::string redirect = sim->get(roles::redirect).address();
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(supervisor.start());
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

    ASSERT_TRUE(supervisor.command(std::string("monitor ") + kAgent));
    ASSERT_TRUE(supervisor.wait_event(
        "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_START_LISTEN</LC>\" | 0"));
    EXPECT_TRUE(supervisor.hears(kCustomerHz));
    EXPECT_TRUE(supervisor.stop());
    EXPECT_TRUE(agent.stop());
}

// A log upload that the ACD orders goes to the address it names when the site restricts nothing.
TEST(ShortestFormsProcess, LogUploadWithoutARestriction)
{
    session s("shortest_log_upload");
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.sim->request_log_upload(kAgent, "2026-01-01 0|2026-01-01 23", "ops@logs.example.invalid"));
    EXPECT_TRUE(s.box.wait_for_log("address=ops@logs.example.invalid"));
}

}  // namespace
