#include "call_fixture.h"

#include "service/actions/hold_call.h"
#include "service/actions/retrieve_call.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

// The agent talks to the customer "cust" over a recorded stream; the SMS context is the call's.
struct hold_fixture : call_fixture {
    std::shared_ptr<local_call> call = std::make_shared<local_call>();
    std::shared_ptr<recording_stream> stream = std::make_shared<recording_stream>(stream_param());

    hold_fixture()
    {
        call->call_id = "call-1";
        call->local = "agent1";
        call->remote = "cust";
        connection me;
        me.party_id = "agent1";
        me.role = 3;
        connection them;
        them.party_id = "cust";
        them.role = 3;
        call->connections = {me, them};
        call->set_audio_stream(stream);
        agent->set_active_call(call);
        agent->agent_state = Talking;
        agent->sms_sender.sms_callee_id = "13800001111";
        agent->sms_sender.sms_direction = "1";
    }

    bool hold_reply(uint8_t success, bool from_ustate_server = true)
    {
        SIPCCMsg_UState_AgentHoldCallConf reply;
        reply.bHoldSucc = success;
        return from_ustate_server ? from_ustate(reply) : from_acd(reply);
    }
    bool state_from(session_test::server_peer& server, int32_t state)
    {
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = state;
        return from(reply, server.ip(), server.port());
    }
    // The call, the agent's view and the audio as they were before the hold.
    void expect_untouched()
    {
        EXPECT_EQ(agent->get_active_call(), call);
        EXPECT_EQ(agent->get_held_call(), nullptr);
        EXPECT_TRUE(stream->modified_modes.empty());
        EXPECT_EQ(agent->sms_sender.sms_callee_id, "13800001111");
    }
};

// Hold, then retrieve: the user-state server holds the party, the ACD's states move the call and
// its SMS context to the held slot and back, and the audio is held and resumed.
TEST(HoldCall, HoldThenRetrieve)
{
    hold_fixture f;
    ASSERT_TRUE(f.control_call(dispidActionHold));
    const auto hold = f.ustate.inbox.wait(1);
    ASSERT_EQ(kinds(hold), (std::vector<kind>{{7, 105}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentHoldCall>(hold[0]).heldParty, "cust");

    ASSERT_TRUE(f.hold_reply(1));
    const auto state = f.acd.inbox.wait(1);
    ASSERT_EQ(kinds(state), (std::vector<kind>{{7, 66}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(state[0]).agentState, Holding);
    EXPECT_EQ(f.call->connections[0].role, 4);
    EXPECT_NE(f.all_events().find("<LC>STRING_HOLD_CALL</LC>"), std::string::npos);

    ASSERT_TRUE(f.state_reply(Holding));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_held_call(), f.call);
    EXPECT_EQ(f.stream->modified_modes, std::vector<int>{kModeHeld});
    EXPECT_EQ(f.agent->sms_sender.sms_callee_id, "");
    EXPECT_EQ(f.agent->sms_sender.held_sms_callee_id, "13800001111");

    ASSERT_TRUE(f.control_call(dispidActionUnHold));
    const auto unhold = f.ustate.inbox.wait(2);
    ASSERT_EQ(kinds(unhold), (std::vector<kind>{{7, 105}, {7, 106}}));
    ASSERT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(f.acd.inbox.wait(2).at(1)).agentState, Talking);
    ASSERT_TRUE(f.state_reply(Talking));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_active_call(), f.call);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    EXPECT_EQ(f.stream->modified_modes, (std::vector<int>{kModeHeld, kModeTalking}));
    EXPECT_EQ(f.agent->sms_sender.sms_callee_id, "13800001111");
    EXPECT_EQ(f.agent->sms_sender.sms_direction, "1");
    EXPECT_EQ(f.agent->sms_sender.held_sms_callee_id, "");
}

// Replies that come early, twice, from the wrong server or with another state leave the call, the
// action and the audio as they were.
TEST(HoldCall, RepliesOutOfTurn)
{
    {
        hold_fixture f;  // the state's confirmation before it was asked
        ASSERT_TRUE(f.control_call(dispidActionHold));
        f.ustate.inbox.wait(1);
        EXPECT_TRUE(f.state_reply(Holding));
        EXPECT_EQ(f.agent->agent_state, Talking);
        EXPECT_NE(f.agent->get_current_action(), nullptr);
        f.expect_untouched();
    }
    {
        hold_fixture f;  // the hold's answer twice: one state request
        ASSERT_TRUE(f.control_call(dispidActionHold));
        f.ustate.inbox.wait(1);
        ASSERT_TRUE(f.hold_reply(1));
        ASSERT_TRUE(f.hold_reply(1));
        EXPECT_EQ(f.acd.inbox.wait(2, 300ms).size(), 1u);
    }
    {
        hold_fixture f;  // the hold's answer from the ACD's address, the state from the user-state server's
        ASSERT_TRUE(f.control_call(dispidActionHold));
        f.ustate.inbox.wait(1);
        EXPECT_TRUE(f.hold_reply(1, false));
        EXPECT_TRUE(f.acd.inbox.wait(1, 200ms).empty());
        ASSERT_TRUE(f.hold_reply(1));
        f.acd.inbox.wait(1);
        EXPECT_TRUE(f.state_from(f.ustate, Holding));
        EXPECT_EQ(f.agent->agent_state, Talking);
        f.expect_untouched();
    }
    {
        hold_fixture f;  // the ACD keeps the agent talking: recorded, the action waits on
        ASSERT_TRUE(f.control_call(dispidActionHold));
        ASSERT_TRUE(f.hold_reply(1));
        f.acd.inbox.wait(1);
        f.state_reply(Talking);
        EXPECT_NE(f.agent->get_current_action(), nullptr);
        f.expect_untouched();
    }
    {
        hold_fixture f;  // the user-state server refuses: finished, nothing changed
        ASSERT_TRUE(f.control_call(dispidActionHold));
        ASSERT_TRUE(f.hold_reply(0));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_TRUE(f.acd.inbox.wait(1, 200ms).empty());
        f.expect_untouched();
    }
}

// A retrieve's confirmation that comes again after the action ended is not taken as a new retrieve;
// a retrieve without a held call fails and sends nothing.
TEST(HoldCall, RetrieveRepeatsAndMissingCall)
{
    hold_fixture f;
    f.agent->reset_call();
    f.agent->held_call = f.call;
    f.agent->agent_state = Holding;
    ASSERT_TRUE(f.control_call(dispidActionUnHold));
    f.acd.inbox.wait(1);
    EXPECT_TRUE(f.state_from(f.ustate, Talking));  // wrong sender
    EXPECT_EQ(f.agent->get_held_call(), f.call);
    ASSERT_TRUE(f.state_reply(Talking));
    ASSERT_EQ(f.agent->get_active_call(), f.call);
    f.state_reply(Talking);  // late repeat: no action takes it
    EXPECT_EQ(f.agent->get_active_call(), f.call);
    EXPECT_EQ(f.stream->modified_modes, std::vector<int>{kModeTalking});

    hold_fixture none;
    none.agent->reset_call();
    none.agent->agent_state = Holding;
    ASSERT_TRUE(none.control_call(dispidActionUnHold));
    EXPECT_EQ(none.agent->get_current_action(), nullptr);
    EXPECT_TRUE(none.ustate.inbox.wait(1, 200ms).empty());
    EXPECT_TRUE(none.acd.inbox.wait(1, 50ms).empty());
}

}  // namespace
