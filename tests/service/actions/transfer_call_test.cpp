#include "call_fixture.h"

#include "service/actions/transfer_call.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

std::shared_ptr<local_call> two_party_call(const std::string& id, const std::string& other, int32_t type)
{
    auto c = std::make_shared<local_call>();
    c->call_id = id;
    c->local = "agent1";
    c->remote = other;
    connection me;
    me.party_id = "agent1";
    me.device.id = "agent1";
    connection them;
    them.party_id = other;
    them.device.id = other;
    them.device.type = type;
    them.device.ip = inet_addr("127.0.9.1");
    them.device.port = htons(30000);
    c->connections = {me, them};
    return c;
}

// The agent talks under hold: the customer "cust" on a gateway line is held (an outgoing call that
// took a caller number), the consulted party is active.
struct transfer_fixture : call_fixture {
    session_test::server_peer data_center;
    std::shared_ptr<local_call> held = two_party_call("call-1", "cust", CallParty_VoiceGateWay);
    std::shared_ptr<local_call> active;

    explicit transfer_fixture(int32_t consulted_type = CallParty_Agent)
        : active(two_party_call("call-2", "agent2", consulted_type))
    {
        conf& c = *agent->configuration;
        c.loginSucc.dataCenterServerIP = data_center.ip();
        c.serverPorts[conf::kDataCenterPort] = data_center.port();
        c.loginSucc.checkCallerIDFL = 1;
        held->direction = 1;
        held->call_type = PSTN_CALL;
        held->pass_through_number = "01088880000";
        stream_param p;
        p.rtp = true;
        p.cod = find_codec("G711");
        held->set_audio_stream(std::make_shared<recording_stream>(p));
        agent->set_active_call(active);
        agent->held_call = held;
        agent->agent_state = TalkUnderHold;
    }
};

// An agent consulted: the ACD and the user-state server each get the transfer (the parties swapped
// for the user-state server), the held call's caller number goes back, and the ACD's Waiting ends
// the agent's part in both calls.
TEST(TransferCall, ToConsultedAgent)
{
    transfer_fixture f;
    ASSERT_TRUE(f.control_call(dispidActionTransfer));
    const auto at_acd = f.acd.inbox.wait(2);
    ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 134}, {7, 66}}));
    const auto to_acd = decode<SIPCCMsg_Client_TransferCall>(at_acd[0]);
    EXPECT_EQ(to_acd.theParty, "agent2");
    EXPECT_EQ(to_acd.otherParty, "cust");
    EXPECT_EQ(to_acd.userLineNo, "cust");
    EXPECT_EQ(to_acd.userLinePort, htons(30000));
    EXPECT_EQ(to_acd.thePartyType, CallParty_Agent);
    EXPECT_EQ(to_acd.trans, "UDP/OLD");
    MediaInfoList media;
    media.Add("p", "udp/rtp");
    media.Add("c", "G711");
    EXPECT_EQ(to_acd.mediaInfo, media);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(at_acd[1]).agentState, Waiting);
    const auto to_ustate = decode<SIPCCMsg_Client_TransferCall>(f.ustate.inbox.wait(1).at(0));
    EXPECT_EQ(to_ustate.theParty, "cust");
    EXPECT_EQ(to_ustate.otherParty, "agent2");
    EXPECT_EQ(to_ustate.userLinePort, 0);
    const auto released = f.data_center.inbox.wait(1);
    ASSERT_EQ(kinds(released), (std::vector<kind>{{7, 891}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_CallingNumRelease>(released[0]).callerNum, "01088880000");

    EXPECT_FALSE(f.state_reply(Talking));  // another state: declined, nothing dropped
    EXPECT_EQ(f.agent->get_held_call(), f.held);
    ASSERT_TRUE(f.state_reply(Waiting));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    EXPECT_EQ(f.agent->agent_state, Waiting);
}

// A consulted gateway line: the user-state server gets the notice and the one transfer.
TEST(TransferCall, ToGatewayLine)
{
    transfer_fixture f(CallParty_VoiceGateWay);
    f.agent->configuration->loginSucc.remindProcessTime = 10;
    ASSERT_TRUE(f.control_call(dispidActionTransfer));
    EXPECT_EQ(kinds(f.ustate.inbox.wait(2)), (std::vector<kind>{{7, 221}, {7, 134}}));
    const auto at_acd = f.acd.inbox.wait_exactly(1);
    ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 66}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(at_acd[0]).agentState, BackProcess);
}

// Missing calls or parties: no transfer, no state change, and the agent keeps its calls.
TEST(TransferCall, MissingCallFailsAndKeepsTheCalls)
{
    for (int missing = 0; missing < 2; ++missing) {
        transfer_fixture f;
        if (missing == 0) f.agent->drop_held_call();
        if (missing == 1) f.active->connections.pop_back();
        ASSERT_TRUE(f.control_call(dispidActionTransfer));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->get_active_call(), f.active);
        EXPECT_EQ(f.agent->get_held_call(), missing == 0 ? nullptr : f.held);
        EXPECT_TRUE(f.acd.inbox.wait(1, 200ms).empty());
        EXPECT_TRUE(f.ustate.inbox.wait(1, 50ms).empty());
    }
}

// The state's confirmation from the user-state server's address, or before any transfer ran, moves
// nothing.
TEST(TransferCall, ConfirmationFromElsewhere)
{
    transfer_fixture f;
    ASSERT_TRUE(f.control_call(dispidActionTransfer));
    f.acd.inbox.wait(2);
    SIPCCMsg_ACD_AgentQueryStateConf reply;
    reply.agentState = Waiting;
    EXPECT_TRUE(f.from_ustate(reply));
    EXPECT_EQ(f.agent->get_active_call(), f.active);
    EXPECT_NE(f.agent->get_current_action(), nullptr);
}

}  // namespace
