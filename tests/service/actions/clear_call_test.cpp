#include "call_fixture.h"

#include "service/actions/clear_call.h"
#include "service/foundation/public/log_capture.h"
#include "service/protocol/call_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

// An active call with the agent and one other party of the given type.
std::shared_ptr<local_call> make_call(int32_t party_type, const std::string& other = "cust")
{
    auto c = std::make_shared<local_call>();
    c->call_id = "call-9";
    c->local = "agent1";
    c->remote = other;
    c->calling = other;
    connection me;
    me.party_id = "agent1";
    me.device.id = "agent1";
    me.device.type = CallParty_Agent;
    connection them;
    them.party_id = other;
    them.device.id = other;
    them.device.type = party_type;
    c->connections = {me, them};
    return c;
}

std::shared_ptr<SIPCCMsg_ACD_CallReleased> release_of(const std::string& party)
{
    auto r = std::make_shared<SIPCCMsg_ACD_CallReleased>();
    r->releasedParty = party;
    return r;
}

int32_t requested_state(const transport_test::received& r)
{
    return decode<SIPCCMsg_Client_AgentQueryState>(r).agentState;
}

// The hang-up request goes where the other party's type says; without a server for it the agent is
// reset and asked into its next state at once.
TEST(ClearCall, HangUpRoutingByPartyType)
{
    const struct {
        int32_t party_type;
        bool client_target;
        const char* server;  // "ustate", "acd", "area" or "none"
    } cases[] = {
        {CallParty_User, false, "ustate"},       {CallParty_VoiceGateWay, false, "ustate"},
        {CallParty_Agent, false, "acd"},         {CallParty_CClient, false, "acd"},
        {CallParty_Agent, true, "area"},         {CallParty_Department, false, "acd"},
        {CallParty_WebPstnAgent, false, "acd"},  {CallParty_KeyWord, false, "none"},
        {CallParty_IVR, false, "none"},
    };
    for (const auto& c : cases) {
        call_fixture f;
        session_test::server_peer area;
        f.agent->configuration->serverAddresses[conf::kAreaCodeAddress] = area.ip();
        f.agent->configuration->serverPorts[conf::kAreaCodePort] = area.port();
        auto call = make_call(c.party_type);
        call->client_target = c.client_target;
        f.agent->set_active_call(call);
        f.agent->agent_state = Talking;
        f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, false, false, -1));

        const std::string server = c.server;
        // The expected server first: the transport's sender may take a moment.
        session_test::server_peer* expected = server == "ustate" ? &f.ustate : server == "area" ? &area : &f.acd;
        const auto got = expected->inbox.wait(1);
        ASSERT_EQ(got.size(), 1u) << c.party_type;
        EXPECT_EQ(kinds(got), (std::vector<kind>{{7, server == "none" ? 66 : 10}})) << c.party_type;
        for (session_test::server_peer* other : {&f.ustate, &area, &f.acd}) {
            if (other != expected) {
                EXPECT_TRUE(other->inbox.wait(1, 50ms).empty()) << c.party_type;
            }
        }
        if (server == "none") {
            EXPECT_EQ(f.agent->get_active_call(), nullptr);
        }
    }
}

// The agent hangs up a talk: the user-state server's release, the next state, the call-over notice.
TEST(ClearCall, AgentHangsUpWhileTalking)
{
    call_fixture f;
    f.agent->set_active_call(make_call(CallParty_VoiceGateWay));
    f.agent->agent_state = Talking;
    f.agent->configuration->loginSucc.remindProcessTime = 30;
    f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, false, false, -1));
    ASSERT_EQ(kinds(f.ustate.inbox.wait(1)), (std::vector<kind>{{7, 10}}));
    EXPECT_EQ(kinds(f.text_chat.inbox.wait(1)), (std::vector<kind>{{7, 177}}));

    SIPCCMsg_UState_CallReleased released;
    released.theOtherParty = "cust";
    ASSERT_TRUE(f.from_ustate(released));
    const auto at_acd = f.acd.inbox.wait(1);
    ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 66}}));
    EXPECT_EQ(requested_state(at_acd[0]), BackProcess);
    EXPECT_EQ(f.agent->get_active_call(), nullptr);

    ASSERT_TRUE(f.state_reply(BackProcess));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_NE(f.all_events().find("<LC>STRING_AND</LC> cust<LC>STRING_CALL_FINISH</LC>"), std::string::npos);
}

// The customer hangs up first: the ACD's release with no action running starts the clear call.
TEST(ClearCall, CustomerHangsUpFirst)
{
    call_fixture f;
    f.agent->set_active_call(make_call(CallParty_VoiceGateWay));
    f.agent->agent_state = Talking;
    ASSERT_TRUE(f.from_acd(*release_of("cust")));
    ASSERT_NE(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_current_action()->name(), "clear call action");
    const auto at_acd = f.acd.inbox.wait(1);
    ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 66}}));
    EXPECT_EQ(requested_state(at_acd[0]), Waiting);
    EXPECT_TRUE(f.ustate.inbox.wait(1, 100ms).empty());  // nothing to hang up any more
    ASSERT_TRUE(f.state_reply(Waiting));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// Unanswered, the hang-up is sent again after each of three expiries; the fourth resets the agent.
TEST(ClearCall, UnansweredHangUpEndsInAReset)
{
    call_fixture f;
    log_capture log;
    f.agent->set_active_call(make_call(CallParty_VoiceGateWay));
    f.agent->agent_state = Talking;
    f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, false, false, -1));
    for (int i = 0; i < 4; ++i) f.timers.advance(5000);
    EXPECT_EQ(kinds(f.ustate.inbox.wait_exactly(4)), (std::vector<kind>(4, {7, 10})));
    EXPECT_EQ(kinds(f.acd.inbox.wait(1)), (std::vector<kind>{{7, 66}}));
    EXPECT_NE(log.lines().find("!!!!reset!!!!"), std::string::npos);
}

// The next state by the agent's state, the long ring and the creator's request.
TEST(ClearCall, NextState)
{
    const struct {
        int32_t state;
        bool rang_long;
        int32_t requested;
        bool held;
        int32_t expected;
    } cases[] = {
        {Ringing, false, -1, false, Waiting},   {Ringing, true, -1, false, Parking},
        {Talking, false, -1, false, Waiting},   {Dialing, false, -1, false, ForeProcess},
        {TalkUnderHold, false, -1, true, Holding}, {Talking, false, BackProcess, false, ForeProcess},
        {Talking, false, Holding, false, Waiting}, {Talking, false, Holding, true, Holding},
    };
    for (const auto& c : cases) {
        call_fixture f;
        f.agent->set_active_call(make_call(CallParty_VoiceGateWay));
        if (c.held) f.agent->held_call = make_call(CallParty_VoiceGateWay, "held");
        f.agent->agent_state = c.state;
        f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, c.rang_long, false, c.requested));
        SIPCCMsg_UState_CallReleased released;
        released.theOtherParty = "cust";
        f.from_ustate(released);
        const int32_t expected = c.held && c.expected != Holding ? Holding : c.expected;
        const auto at_acd = f.acd.inbox.wait(1);
        ASSERT_EQ(at_acd.size(), 1u);
        EXPECT_EQ(requested_state(at_acd[0]), expected) << c.state << " " << c.requested;
    }
}

// A release 21 s into the ringing makes the agent rest with the 20-second notice; 20.9 s does not.
TEST(ClearCall, LongRingRule)
{
    for (uint32_t rang_ms : {21000u, 20900u}) {
        call_fixture f;
        ASSERT_TRUE(f.from_acd(gateway_call()));
        f.ring();
        f.calls->now_ms += rang_ms;
        ASSERT_TRUE(f.from_acd(*release_of("line7")));
        const auto at_acd = f.acd.inbox.wait(1);
        ASSERT_EQ(at_acd.size(), 1u);
        const bool long_ring = rang_ms > 21000 - 1;
        EXPECT_EQ(requested_state(at_acd[0]), long_ring ? Parking : Waiting) << rang_ms;
        f.state_reply(long_ring ? Parking : Waiting);
        EXPECT_EQ(f.all_events().find("<LC>STRING_OVER_2OS</LC>") != std::string::npos, long_ring) << rang_ms;
    }
}

// A release that concerns neither call ends in a reset and stays this action's message, so the
// agent does not start a second clear call for it.
TEST(ClearCall, ReleaseForNeitherCallIsTakenAfterTheReset)
{
    call_fixture f;
    log_capture log;
    f.agent->set_active_call(make_call(CallParty_VoiceGateWay));
    f.agent->agent_state = Talking;
    f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, false, false, -1));
    const std::shared_ptr<action> first = f.agent->get_current_action();
    f.agent->set_active_call(make_call(CallParty_VoiceGateWay, "other"));  // a call the action does not know
    EXPECT_TRUE(f.from_acd(*release_of("other")));
    EXPECT_EQ(f.agent->get_current_action(), first);
    const std::string lines = log.lines();
    EXPECT_EQ(lines.find("clear call action created"), lines.rfind("clear call action created"));
}

}  // namespace
