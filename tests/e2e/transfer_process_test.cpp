#include "e2e/service_session.h"

#include "service/protocol/call_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

constexpr int kSome = 10;

// The service talking to a gateway caller who speaks a tone.
struct session : e2e::service_session {
    explicit session(const char* name) : service_session(name, 440) {}

    bool ready()
    {
        return command("login acme 7001 s3cret " + sim->get(roles::redirect).address()) &&
               wait_event("event 5 eventidOnClientStateChange: 1");
    }
    bool talking()
    {
        scripted_call call;
        call.agent = "7001";
        return ready() && sim->deliver_call(call) && wait_event("event 5 eventidOnClientStateChange: 2") &&
               command("answer") && wait_event("event 5 eventidOnClientStateChange: 4");
    }
    // The agent's voice packets the gateway has had so far.
    int heard() { return sim->gateway().seen().rtp; }
    // Some more of them (a packet carries 60 ms).
    bool hears_more_than(int before)
    {
        return sim->gateway().wait_until([before](const media_endpoint::counts& c) { return c.rtp >= before + kSome; },
                                         e2e::kProcessWait)
                   .rtp >= before + kSome;
    }
    bool leave()
    {
        int status = -1;
        return command("exit") && c.wait_for_exit(e2e::kProcessWait, status);
    }
};

// The IVR leg: waiting, the call is held in IVRnWait until the IVR gives it back, and the agent
// talks again; for good, the agent leaves the call for after-call work.
TEST(TransferProcess, ToTheIvr)
{
    session s("to_ivr");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.talking());

    ASSERT_TRUE(s.command("ivr 1 survey"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 17"));
    const auto sent = s.sim->get(roles::user_state).wait_for({quorvex::Class_Client, quorvex::Type_Client_TransferCall},
                                                              e2e::kProcessWait);
    ASSERT_TRUE(sent);
    const auto* to_ivr = sent->as<SIPCCMsg_Client_TransferCall>();
    ASSERT_NE(to_ivr, nullptr);
    EXPECT_EQ(to_ivr->needReturn, 1);
    EXPECT_EQ(to_ivr->presideAgent.value_or(""), "7001");
    EXPECT_NE(to_ivr->agentUUIData.find(";survey"), std::string::npos) << to_ivr->agentUUIData;
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    EXPECT_TRUE(s.hears_more_than(s.heard()));  // the call's voice runs again

    ASSERT_TRUE(s.command("ivr 0"));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 7"));
    EXPECT_TRUE(s.command("hangup"));  // no call left: nothing to hang up
    EXPECT_TRUE(s.sim->get(roles::user_state).received({quorvex::Class_Client, quorvex::Type_Client_AgentHangupCall}).empty());
    EXPECT_TRUE(s.leave());
}

// The peer agent consults the agent, voice between them, and hands its customer on: the agent is
// ready for the prepared call, takes it over when the ACD hands it over, and talks with the
// customer: voice both ways on the new call.
TEST(TransferProcess, TakesOverAHandedOnCall)
{
    session s("transfer_to_me");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.ready());
    ASSERT_TRUE(s.sim->consult("7001", "13800000000"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
    ASSERT_TRUE(s.command("answer"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 5"));
    const auto consulted = s.sim->peer_media().wait_until(
        [](const media_endpoint::counts& c) { return c.rtp >= kSome; }, e2e::kProcessWait);
    EXPECT_GE(consulted.rtp, kSome);
    EXPECT_EQ(s.heard(), 0);

    ASSERT_TRUE(s.sim->hand_over_call("7001"));
    ASSERT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_TRANSFER_SUCC</LC>\" | 0"));
    const auto ready = s.sim->get(roles::acd).received({quorvex::Class_Client, quorvex::Type_Client_TransReady});
    ASSERT_EQ(ready.size(), 1u);
    const auto* r = ready[0].as<SIPCCMsg_Client_TransReady>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->readyParty.value_or(""), s.sim->get(roles::peer_agent).name());
    EXPECT_TRUE(s.hears_more_than(0));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));

    ASSERT_TRUE(s.command("hangup"));
    EXPECT_TRUE(s.wait_event_starting("event 5 eventidOnClientStateChange: 7"));
    EXPECT_TRUE(s.box.wait_for_log("audio_stream有收到网关的语音包!"));  // the customer's tone reached the agent
    const auto hangup = s.sim->get(roles::user_state).wait_for({quorvex::Class_Client, quorvex::Type_Client_AgentHangupCall},
                                                                e2e::kProcessWait);
    ASSERT_TRUE(hangup);
    const auto* h = hangup->as<SIPCCMsg_Client_AgentHangupCall>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->theOtherParty.value_or("").rfind("line-", 0), 0u);
    EXPECT_TRUE(s.leave());
}

}  // namespace
