#include "e2e/e2e_support.h"
#include "e2e/heard_tones.h"

#include "service/protocol/msg_numbers.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

constexpr const char* kAgent = "7001";
constexpr const char* kSupervisor = "8001";
constexpr int kTeamLeader = 3;
constexpr int kCustomerHz = 440;
constexpr int kAgentHz = 600;
constexpr int kSupervisorHz = 900;

// One service with its own data folder and its control; its microphone speaks a tone, and what it
// plays is kept in a file.
struct service {
    e2e::sandbox box;
    corvane::control c{nullptr};
    std::string microphone;
    std::string speaker;

    service(const std::string& name, int microphone_hz)
        : box(name), microphone(e2e::microphone_tone(box.root(), microphone_hz)),
          speaker((box.root() / "speaker.wav").string())
    {
    }

    bool start()
    {
        std::vector<std::string> env = box.env();
        env.push_back("ORVANTEL_VIRTUAL_MICROPHONE=" + microphone);
        env.push_back("ORVANTEL_VIRTUAL_SPEAKER=" + speaker);
        return c.open() && c.start_service(QUORVEX_PROGRAM, env) &&
               c.wait_for_heart_beats(1, e2e::kProcessWait) && c.initialize();
    }
    bool command(const std::string& line)
    {
        std::string why;
        const auto call = corvane::command_call(line, why);
        return call && c.call(*call);
    }
    // The event's n-th arrival.
    bool wait_event(const std::string& text, int n = 1)
    {
        int seen = 0;
        return c.wait_for_message(
            [&](const corvane::link_message& m) { return corvane::describe(m) == text && ++seen == n; },
            e2e::kProcessWait);
    }
    // An audio-loss report below half: the stream's far end is heard.
    bool wait_heard()
    {
        const std::string head = "event 14 eventidOnAudioLostRate: \"";
        return c.wait_for_message(
            [&](const corvane::link_message& m) {
                const std::string line = corvane::describe(m);
                return line.rfind(head, 0) == 0 && std::atof(line.c_str() + head.size()) < 50.0;
            },
            e2e::kProcessWait);
    }
    bool hears(int hz) const { return e2e::wait_for_tone(speaker, hz); }
    bool stop()
    {
        int status = -1;
        return command("exit") && c.wait_for_exit(e2e::kProcessWait, status);
    }
};

// An agent talking to a caller who speaks a tone, and a team leader, each a service of its own on
// one simulated platform.
struct MonitorProcess : ::testing::Test {
    std::unique_ptr<platform_sim::platform> sim;
    service agent{"monitored_agent", kAgentHz};
    service supervisor{"supervisor", kSupervisorHz};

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
        EXPECT_TRUE(supervisor.stop());
        EXPECT_TRUE(agent.stop());
    }
};

// The ACD announces the team leader to the agent; the leader listens in and hears the call, whispers,
// ends the listen-in, listens again and barges in, which makes the call a three-party conference.
TEST_F(MonitorProcess, AnnouncedSupervisorListensWhispersAndBargesIn)
{
    ASSERT_TRUE(sim->announce_supervisors(kAgent, {kSupervisor}));
    ASSERT_TRUE(agent.box.wait_for_log("supervisors announced: 1::8001("));

    ASSERT_TRUE(supervisor.command(std::string("monitor ") + kAgent));
    ASSERT_TRUE(supervisor.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_START_LISTEN</LC>\" | 0"));
    EXPECT_TRUE(agent.box.wait_for_log("接受坐席8001的监听请求"));
    EXPECT_TRUE(supervisor.wait_heard());
    EXPECT_TRUE(supervisor.hears(kCustomerHz)) << "the supervisor hears the customer";
    EXPECT_TRUE(supervisor.hears(kAgentHz)) << "the supervisor hears the agent";

    ASSERT_TRUE(supervisor.command("whisper"));
    ASSERT_TRUE(supervisor.command("stopwhisper"));
    ASSERT_TRUE(supervisor.command("stopmonitor"));
    ASSERT_TRUE(supervisor.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_LISTEN_FINISH</LC>\" | 0"));
    EXPECT_TRUE(agent.box.wait_for_log("voe close_monit_stream"));

    ASSERT_TRUE(supervisor.command(std::string("monitor ") + kAgent));
    ASSERT_TRUE(supervisor.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_START_LISTEN</LC>\" | 0", 2));
    ASSERT_TRUE(supervisor.command("bargein"));
    EXPECT_TRUE(supervisor.wait_event("event 5 eventidOnClientStateChange: 15"));
    EXPECT_TRUE(sim->get(roles::user_state).wait_for({quorvex::Class_Client, quorvex::Type_Client_ConferenceStart},
                                                    e2e::kProcessWait));
}

// A listen-in from a supervisor the ACD did not announce is refused, and no audio leaves the agent.
TEST_F(MonitorProcess, UnannouncedSupervisorIsRefused)
{
    ASSERT_TRUE(supervisor.command(std::string("monitor ") + kAgent));
    ASSERT_TRUE(supervisor.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_LISTEN_FAIL</LC>\" | 0"));
    EXPECT_TRUE(supervisor.wait_event("event 17 eventidOnPreOutDialEnd: \"error:3803\""));
    EXPECT_TRUE(agent.box.wait_for_log("refused: the ACD announced no such supervisor for this agent"));
    EXPECT_EQ(agent.box.log().find("to rec_monit_channel"), std::string::npos);
}

}  // namespace
