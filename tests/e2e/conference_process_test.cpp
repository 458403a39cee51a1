#include "e2e/service_session.h"

#include "service/protocol/conference_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/msg_numbers.h"
#include "standins/voice_engine/wav_file.h"
#include "support/goertzel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

constexpr int kCustomerHz = 440;       // the gateway callers' voice
constexpr int kSecondPartyHz = 1000;   // the simulator's second party in a conference
constexpr const char* kSecondParty = "13900002222";

// A logged-in agent whose gateway callers speak a tone and whose calls are recorded side by side.
struct session : e2e::service_session {
    explicit session(const char* name, agent_record agent = sim_test::test_agent())
        : service_session(name, kCustomerHz, std::move(agent))
    {
        std::filesystem::create_directories(data());
        std::ofstream(data() / "Config.ini") << "[RecSettings]\nRecordRespectively=1\n";
    }

    std::filesystem::path data() const { return std::filesystem::path(box.env()[0].substr(26)) / "Orvantel"; }

    bool logged_in()
    {
        return start() && command("login acme 7001 s3cret " + sim->get(roles::redirect).address()) &&
               wait_event("event 5 eventidOnClientStateChange: 1");
    }

    // The customer's call answered and held, then the second party dialled and talking.
    bool talking_under_hold()
    {
        scripted_call call;
        call.agent = "7001";
        return logged_in() && sim->deliver_call(call) && wait_event("event 5 eventidOnClientStateChange: 2") &&
               command("answer") && wait_event("event 5 eventidOnClientStateChange: 4") && command("hold") &&
               wait_event("event 5 eventidOnClientStateChange: 8") && command(std::string("dial ") + kSecondParty) &&
               wait_event("event 5 eventidOnClientStateChange: 12");
    }

    bool conferring()
    {
        return talking_under_hold() && command("conference") &&
               wait_event("event 5 eventidOnClientStateChange: 15") &&
               wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_ENTER_3RD_TALK</LC>\" | 0");
    }

    // What the agent heard in the conference: the far side of its recording.
    std::vector<int16_t> heard_in_conference()
    {
        const auto end = std::chrono::steady_clock::now() + e2e::kProcessWait;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(data() / "RecordFiles")) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("thr_", 0) != 0 || name.find("_net.wav") == std::string::npos) continue;
                std::string error;
                std::vector<int16_t> samples = webrtc::voe::read_wav_8k_mono(entry.path().string(), error);
                if (!samples.empty()) return samples;
            }
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    void exit()
    {
        ASSERT_TRUE(command("exit"));
        int status = -1;
        EXPECT_TRUE(c.wait_for_exit(e2e::kProcessWait, status));
    }
};

// The share of the sound at a frequency, averaged over the 100 ms blocks that hold sound.
double share_of(const std::vector<int16_t>& samples, int hz)
{
    constexpr size_t kBlock = 800;
    double sum = 0;
    int blocks = 0;
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
        double energy = 0;
        for (size_t i = at; i < at + kBlock; ++i) energy += double(samples[i]) * samples[i];
        if (energy / kBlock < 1000) continue;
        sum += tone_share(samples.data() + at, kBlock, hz, 8000);
        ++blocks;
    }
    return blocks > 0 ? sum / blocks : 0;
}

// The agent joins the held customer and the second party: one stream to the gateway's mixer carries
// the agent's voice there and brings both other parties' voices back, which the agent's recording
// shows as both tones. A member leaves, then the agent ends the conference for everyone.
TEST(ConferenceProcess, ThreePartiesTalkAMemberLeavesTheAgentEndsIt)
{
    session s("conference");
    ASSERT_TRUE(s.conferring());
    const auto start = s.sim->get(roles::user_state).received({7, quorvex::Type_Client_ConferenceStart});
    ASSERT_EQ(start.size(), 1u);
    const auto* request = start[0].as<SIPCCMsg_Client_ConferenceStart>();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->conferenceType, 2);  // both legs are outside calls
    const auto mixed = s.sim->conference_mixer().wait_until([](const media_endpoint::counts& c) { return c.rtp >= 30; },
                                                            e2e::kProcessWait);
    EXPECT_GE(mixed.rtp, 30);

    ASSERT_TRUE(s.sim->leave_conference("7001", request->thirdName));
    EXPECT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_TALK_MEMBER</LC>[" +
                             request->thirdName + "]<LC>STRING_LEAVE_3RD_TALK</LC>\" | 0"));

    ASSERT_TRUE(s.command("endconference"));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 7"));
    // The two ends go out together; the state change may reach the control before they reach the servers.
    for (const char* server : {roles::acd, roles::user_state}) {
        EXPECT_TRUE(s.sim->get(server).wait_for({7, quorvex::Type_Client_ConferenceEnd}, e2e::kProcessWait)) << server;
        EXPECT_EQ(s.sim->get(server).received({7, quorvex::Type_Client_ConferenceEnd}).size(), 1u) << server;
    }
    const std::vector<int16_t> heard = s.heard_in_conference();
    ASSERT_FALSE(heard.empty());
    EXPECT_GT(share_of(heard, kCustomerHz), 0.3);
    EXPECT_GT(share_of(heard, kSecondPartyHz), 0.3);
    s.exit();
}

// The ACD ends the agent's conference: the agent is told and leaves it for after-call work.
TEST(ConferenceProcess, EndedByTheAcd)
{
    session s("conference_acd_end");
    ASSERT_TRUE(s.conferring());
    ASSERT_TRUE(s.sim->end_conference("7001"));
    EXPECT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"三方通话被主持人结束\" | 0"));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 7"));
    s.exit();
}

// The platform refuses the conference: event 17 with 2306 and the agent is back talking under hold.
TEST(ConferenceProcess, RefusedStartGoesBackToTalkUnderHold)
{
    session s("conference_refused");
    s.sim->get(roles::user_state).override_answer({7, quorvex::Type_Client_ConferenceStart}, [&s](const received_message&) {
        auto refused = std::make_shared<SIPCCMsg_ACD_ConferenceStartConf>();
        refused->bSucc = 0;
        return std::vector<outgoing>{{refused, &s.sim->get(roles::acd)}};
    });
    ASSERT_TRUE(s.talking_under_hold());
    ASSERT_TRUE(s.command("conference"));
    EXPECT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"error:2306\""));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 12"));
    EXPECT_EQ(s.sim->conference_mixer().seen().rtp, 0);
    s.exit();
}

// An extension with no agent logged in behind it: the data center's look-up and the ACD's agent
// check, then the extension's first real number is dialled and answered.
TEST(ConferenceProcess, ExtensionLookedUpThenItsNumberDialled)
{
    session s("extension");
    s.sim.reset();  // a platform that knows the extension, in its place
    platform_config config;
    config.agents = {sim_test::test_agent()};
    config.gateway_tone_hz = kCustomerHz;
    config.extensions["801"] = extension_record{"7002", "800123;800456"};
    s.sim = sim_test::open_platform(config);
    ASSERT_TRUE(s.logged_in());
    ASSERT_TRUE(s.command("ext 801#"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    const auto looked_up = s.sim->get(roles::data_center).received({24, quorvex::Type_PhoneSearch_ExtNoInfo});
    ASSERT_EQ(looked_up.size(), 1u);
    EXPECT_EQ(looked_up[0].as<SIPCCMsg_PhoneSearch_ExtNoInfo>()->extNo, "801");
    const auto checked = s.sim->get(roles::acd).received({16, quorvex::Type_Gateway_IsAgentLogin});
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].as<SIPCCMsg_Gateway_IsAgentLogin>()->agentID, "7002");
    const auto dialled = s.sim->get(roles::gateway_manager).received({7, quorvex::Type_Client_QueryGW});
    ASSERT_EQ(dialled.size(), 1u);
    EXPECT_EQ(dialled[0].as<SIPCCMsg_Client_QueryGW>()->calledNo, "800123");
    s.exit();
}

}  // namespace
