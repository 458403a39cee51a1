// Two agents' services on one simulated platform, each with its own data folder: agent A holds a
// customer and consults agent B, then transfers the customer to B or takes the customer back; the
// automatic transfer to an outside number, and its failure bringing the customer back.

#include "e2e/e2e_support.h"
#include "e2e/heard_tones.h"

#include "service/protocol/call_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/msg_numbers.h"
#include "standins/corvane/commands.h"
#include "standins/corvane/link_text.h"
#include "tools/platform_sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

constexpr const char* kStateEvent = "event 5 eventidOnClientStateChange: ";
constexpr const char* kHeard = "audio_stream有收到网关的语音包!";  // the stream took loud audio in
constexpr int kCustomerHz = 440;

// One agent's service under its control, in a data folder of its own.
struct agent_service {
    e2e::sandbox box;
    corvane::control c{nullptr};
    std::string account;

    agent_service(const std::string& name, std::string agent, int hz)
        : box(name), account(std::move(agent)), microphone_hz(hz), microphone(e2e::microphone_tone(box.root(), hz)),
          speaker((box.root() / "speaker.wav").string())
    {
    }
    int microphone_hz;
    std::string microphone;
    std::string speaker;  // what the agent hears

    void write_config(const std::string& text)
    {
        const std::filesystem::path folder = std::filesystem::path(box.env()[0].substr(26)) / "Orvantel";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Config.ini") << text;
    }
    bool start()
    {
        std::vector<std::string> env = box.env();
        env.push_back("ORVANTEL_VIRTUAL_MICROPHONE=" + microphone);
        env.push_back("ORVANTEL_VIRTUAL_SPEAKER=" + speaker);
        return c.open() && c.start_service(QUORVEX_PROGRAM, env) && c.wait_for_heart_beats(1, e2e::kProcessWait) &&
               c.initialize();
    }
    bool command(const std::string& line)
    {
        std::string why;
        const auto call = corvane::command_call(line, why);
        return call && c.call(*call);
    }
    // Waits until the event has come the given number of times since the start.
    bool wait_event(const std::string& text, int times = 1)
    {
        int seen = 0;
        return c.wait_for_message(
            [&](const corvane::link_message& m) { return corvane::describe(m) == text && ++seen >= times; },
            e2e::kProcessWait);
    }
    bool wait_state(int state, int times = 1) { return wait_event(kStateEvent + std::to_string(state), times); }
    bool login(platform_sim::platform& sim)
    {
        return command("login acme " + account + " s3cret " + sim.get(roles::redirect).address()) && wait_state(1);
    }
    bool hears(int hz) const { return e2e::wait_for_tone(speaker, hz); }
    bool exit()
    {
        int status = -1;
        return command("exit") && c.wait_for_exit(e2e::kProcessWait, status);
    }
};

platform_sim::agent_record agent_named(const char* name)
{
    platform_sim::agent_record agent = sim_test::test_agent();
    agent.agent = name;
    return agent;
}

// A talks with a customer whose gateway speaks a tone; B waits. Each agent's microphone speaks a tone.
struct two_agents {
    std::unique_ptr<platform_sim::platform> sim;
    agent_service a;
    agent_service b;

    explicit two_agents(const std::string& name) : a(name + "_a", "7001", 600), b(name + "_b", "7002", 900)
    {
        platform_sim::platform_config config;
        config.agents = {agent_named("7001"), agent_named("7002")};
        config.gateway_tone_hz = kCustomerHz;
        sim = sim_test::open_platform(config);
    }

    void customer_talks_with_a()
    {
        ASSERT_TRUE(a.start());
        ASSERT_TRUE(b.start());
        ASSERT_TRUE(a.login(*sim));
        ASSERT_TRUE(b.login(*sim));
        scripted_call call;
        call.agent = a.account;
        ASSERT_TRUE(sim->deliver_call(call));
        ASSERT_TRUE(a.wait_state(2));
        ASSERT_TRUE(a.command("answer"));
        ASSERT_TRUE(a.wait_state(4));
    }
    std::string customer_line() const { return sim->session(a.account)->party; }

    // A holds the customer and dials B; B answers; A talks with B while the customer waits.
    void a_consults_b()
    {
        ASSERT_TRUE(a.command("hold"));
        ASSERT_TRUE(a.wait_state(8));
        ASSERT_TRUE(a.command("agent " + b.account));
        ASSERT_TRUE(b.wait_state(2));
        ASSERT_TRUE(b.command("answer"));
        ASSERT_TRUE(b.wait_state(5));  // the called agent talks passively
        ASSERT_TRUE(a.wait_state(12));
    }
};

// A consults B with the customer on hold, and the transfer hands the customer's line to B: A is
// free, and B talks with the customer, voice both ways.
TEST(AgentCallsProcess, ConsultThenTransfer)
{
    two_agents t("consult_transfer");
    ASSERT_NO_FATAL_FAILURE(t.customer_talks_with_a());
    const std::string line = t.customer_line();
    ASSERT_FALSE(line.empty());
    ASSERT_NO_FATAL_FAILURE(t.a_consults_b());
    EXPECT_EQ(t.sim->session("7001")->held_party, line);
    // A announced the held customer to B through the ACD.
    EXPECT_TRUE(t.sim->get(roles::acd).wait_for({quorvex::Class_Client, quorvex::Type_Client_PrepareTransfer}, e2e::kProcessWait));

    ASSERT_TRUE(t.a.command("transfer"));
    EXPECT_TRUE(t.a.wait_state(7));
    const auto handed = t.sim->get(roles::acd).wait_for({quorvex::Class_Client, quorvex::Type_Client_TransferCall}, e2e::kProcessWait);
    ASSERT_TRUE(handed);
    EXPECT_EQ(t.sim->session("7002")->party, line) << "the customer is now B's";
    EXPECT_EQ(t.sim->session("7001")->held_party, "");
    // B takes the customer over: B talks, the gateway hears B (A's streams are gone) and B hears
    // the customer's tone.
    ASSERT_TRUE(t.b.wait_state(4));
    EXPECT_TRUE(t.b.hears(kCustomerHz)) << "B hears the customer";
    const int before = t.sim->gateway().seen().rtp;
    const auto heard = t.sim->gateway().wait_until(
        [before](const media_endpoint::counts& c) { return c.rtp >= before + 50; }, e2e::kProcessWait);
    EXPECT_GE(heard.rtp, before + 50);
    ASSERT_TRUE(t.b.command("hangup"));
    EXPECT_TRUE(t.b.box.wait_for_log(kHeard)) << "B heard the customer";
    EXPECT_TRUE(t.a.exit());
    EXPECT_TRUE(t.b.exit());
}

// A hangs up the consultation and retrieves the customer: both agents' streams carried the other's
// voice, B is released, and the customer's gateway hears A again.
TEST(AgentCallsProcess, ConsultThenRetrieve)
{
    two_agents t("consult_retrieve");
    ASSERT_NO_FATAL_FAILURE(t.customer_talks_with_a());
    ASSERT_NO_FATAL_FAILURE(t.a_consults_b());

    EXPECT_TRUE(t.a.hears(t.b.microphone_hz)) << "A hears B";
    EXPECT_TRUE(t.b.hears(t.a.microphone_hz)) << "B hears A";
    ASSERT_TRUE(t.a.command("hangup"));
    EXPECT_TRUE(t.a.box.wait_for_log(kHeard)) << "A heard B";
    EXPECT_TRUE(t.b.box.wait_for_log(kHeard)) << "B heard A";
    ASSERT_TRUE(t.a.wait_state(8, 2));
    EXPECT_TRUE(t.b.wait_state(7));

    const int before = t.sim->gateway().seen().rtp;
    ASSERT_TRUE(t.a.command("unhold"));
    ASSERT_TRUE(t.a.wait_state(4, 2));
    const auto heard = t.sim->gateway().wait_until(
        [before](const media_endpoint::counts& c) { return c.rtp >= before + 50; }, e2e::kProcessWait);
    EXPECT_GE(heard.rtp, before + 50);
    EXPECT_EQ(t.sim->session("7001")->held_party, "");
    EXPECT_TRUE(t.a.exit());
    EXPECT_TRUE(t.b.exit());
}

// The automatic transfer holds the customer, dials the configured outside number and transfers;
// when that dial fails, the customer is taken back off hold.
TEST(AgentCallsProcess, AutoTransferToAnOutsideNumber)
{
    for (const bool dial_fails : {false, true}) {
        SCOPED_TRACE(dial_fails ? "the dial fails" : "the dial connects");
        two_agents t(dial_fails ? "auto_transfer_fails" : "auto_transfer");
        t.a.write_config("[OutDialMode]\nPhoneNo=13900000000\n");
        if (dial_fails) {
            t.sim->get(roles::user_state).override_answer({quorvex::Class_Client, quorvex::Type_Client_AgentMakeCall},
                                                          [](const received_message&) {
                                                              auto busy = std::make_shared<SIPCCMsg_UState_AgentMakeCallConf>();
                                                              busy->callingState = 1;
                                                              return std::vector<outgoing>{{busy, nullptr}};
                                                          });
        }
        ASSERT_NO_FATAL_FAILURE(t.customer_talks_with_a());
        ASSERT_TRUE(t.a.command("autotransfer"));
        ASSERT_TRUE(t.a.wait_state(8));
        if (dial_fails) {
            EXPECT_TRUE(t.a.wait_state(4, 2)) << "the customer is back with A";
            EXPECT_EQ(t.sim->session("7001")->held_party, "");
            EXPECT_TRUE(t.sim->get(roles::user_state).received({quorvex::Class_Client, quorvex::Type_Client_TransferCall}).empty());
        } else {
            EXPECT_TRUE(t.sim->get(roles::user_state).wait_for({quorvex::Class_Client, quorvex::Type_Client_TransferCall},
                                                               e2e::kProcessWait));
            EXPECT_TRUE(t.a.wait_state(7));
        }
        EXPECT_TRUE(t.a.exit());
        EXPECT_TRUE(t.b.exit());
    }
}

}  // namespace
