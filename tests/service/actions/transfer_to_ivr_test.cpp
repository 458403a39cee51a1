#include "call_fixture.h"

#include "service/actions/transfer_to_ivr.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

const uint16_t kStrangerPort = htons(9);

// The agent talks to the customer "cust" on an outgoing gateway call that took a caller number.
struct ivr_fixture : call_fixture {
    session_test::server_peer data_center;
    std::shared_ptr<local_call> call = std::make_shared<local_call>();
    std::shared_ptr<recording_stream> stream = std::make_shared<recording_stream>(stream_param());

    ivr_fixture()
    {
        conf& c = *agent->configuration;
        c.loginSucc.dataCenterServerIP = data_center.ip();
        c.serverPorts[conf::kDataCenterPort] = data_center.port();
        c.loginSucc.checkCallerIDFL = 1;
        c.loginSucc.extNo = "801";
        c.loginSucc.managerID = "m1";
        c.corpName = "corp";
        c.departments = {"sales", "support"};
        call->call_id = "call-1";
        call->local = "agent1";
        call->remote = "cust";
        call->calling = "agent1";
        call->called = "13800001111";
        call->direction = 1;
        call->pass_through_number = "01088880000";
        call->set_audio_stream(stream);
        agent->set_active_call(call);
        agent->agent_state = Talking;
        agent->sms_sender.sms_callee_id = "13800001111";
        agent->sms_sender.sms_direction = "2";
    }

    bool to_ivr(int16_t mode)
    {
        link_frame_writer w(Class_FuncCall, dispidActionTransferToIVR, "call");
        w.put_text("biz").put_int32(0).put_text("en").put_text("survey").put_int16(mode);
        return agent->dispatch(nullptr, Class_FuncCall, dispidActionTransferToIVR, w.data(), w.size(),
                               htonl(INADDR_LOOPBACK), agent->control_port);
    }
    bool state_from(uint16_t port, int32_t state)
    {
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = state;
        return from(reply, acd.ip(), port);
    }
    bool returned(uint16_t port) { return from(SIPCCMsg_ACD_ReturnToAgent(), acd.ip(), port); }
    std::vector<int32_t> asked_states(size_t n)
    {
        std::vector<int32_t> states;
        for (const auto& r : acd.inbox.wait_exactly(n)) {
            if (r.msg_type == Type_Client_AgentQueryState) {
                states.push_back(decode<SIPCCMsg_Client_AgentQueryState>(r).agentState);
            }
        }
        return states;
    }
};

TEST(TransferToIvr, UuiTextItems)
{
    ivr_fixture f;
    conf& c = *f.agent->configuration;
    EXPECT_EQ(ivr_uui_text(c, *f.call, "en", "survey", "biz"),
              "0;agent1;13800001111;agent1;801;m1;corp;sales;call-1;en;survey;1;biz");
    // An incoming call, an agent without a group, empty texts: their places stay empty.
    local_call incoming = *f.call;
    incoming.calling = "13800001111";
    incoming.called = "agent1";
    c.departments.clear();
    EXPECT_EQ(ivr_uui_text(c, incoming, "", "", ""), "0;13800001111;agent1;agent1;801;m1;corp;;call-1;;;0;");
}

// The blind hand-over: the user-state server gets the transfer, the caller number goes back, the
// agent leaves the call at once, and the ACD's after-call state ends the SMS context.
TEST(TransferToIvr, BlindHandOver)
{
    ivr_fixture f;
    f.agent->held_call = std::make_shared<local_call>();
    const std::shared_ptr<local_call> held = f.agent->held_call;
    ASSERT_TRUE(f.to_ivr(0));
    const auto at_ustate = f.ustate.inbox.wait(1);
    ASSERT_EQ(kinds(at_ustate), (std::vector<kind>{{7, 134}}));
    const auto sent = decode<SIPCCMsg_Client_TransferCall>(at_ustate[0]);
    EXPECT_EQ(sent.thePartyType, CallParty_IVR);
    EXPECT_EQ(sent.otherPartyType, CallParty_User);
    EXPECT_EQ(sent.needReturn, 0);
    EXPECT_EQ(sent.theParty, "cust");
    EXPECT_EQ(sent.otherParty, "cust");
    EXPECT_EQ(sent.presideAgent, "agent1");
    EXPECT_EQ(sent.agentUUIData, "0;agent1;13800001111;agent1;801;m1;corp;sales;call-1;en;survey;1;biz");
    EXPECT_EQ(decode<SIPCCMsg_Client_CallingNumRelease>(f.data_center.inbox.wait(1).at(0)).callerNum, "01088880000");
    EXPECT_EQ(f.asked_states(1), std::vector<int32_t>{Waiting});
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
    EXPECT_NE(f.all_events().find("<LC>STRING_TRANSFER_IVR</LC>"), std::string::npos);

    EXPECT_FALSE(f.state_from(f.acd.port(), Talking));  // another state: declined
    EXPECT_EQ(f.agent->sms_sender.sms_callee_id, "13800001111");
    ASSERT_TRUE(f.state_from(f.acd.port(), Waiting));
    EXPECT_EQ(f.agent->agent_state, Waiting);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->sms_sender.sms_callee_id, "");
    EXPECT_EQ(f.agent->sms_sender.sms_direction, "");
    EXPECT_EQ(f.agent->get_held_call(), held);
}

// Without a call nothing is handed over or released, but the agent still leaves the talk.
TEST(TransferToIvr, BlindWithoutCall)
{
    ivr_fixture f;
    f.agent->configuration->loginSucc.remindProcessTime = 10;
    f.agent->reset_call();
    ASSERT_TRUE(f.to_ivr(0));
    EXPECT_EQ(f.asked_states(1), std::vector<int32_t>{BackProcess});
    EXPECT_TRUE(f.ustate.inbox.wait(1, 100ms).empty());
    EXPECT_TRUE(f.data_center.inbox.wait(1, 50ms).empty());
}

// The waiting hand-over: the call is held while the IVR has it, and the ACD's return makes it the
// agent's talking call again.
TEST(TransferToIvr, WaitsForTheReturn)
{
    ivr_fixture f;
    ASSERT_TRUE(f.to_ivr(1));
    const auto sent = decode<SIPCCMsg_Client_TransferCall>(f.ustate.inbox.wait(1).at(0));
    EXPECT_EQ(sent.needReturn, 1);
    EXPECT_EQ(f.asked_states(1), std::vector<int32_t>{IVRnWait});
    EXPECT_EQ(f.agent->get_active_call(), f.call);

    ASSERT_TRUE(f.state_from(f.acd.port(), IVRnWait));
    EXPECT_EQ(f.agent->agent_state, IVRnWait);
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_held_call(), f.call);
    EXPECT_EQ(f.stream->modified_modes, std::vector<int>{kModeHeld});
    // Retrieve asks for Holding: refused while the IVR has the call.
    EXPECT_TRUE(f.control_call(dispidActionUnHold));
    EXPECT_EQ(f.agent->get_current_action()->name(), transfer_to_ivr_wait::kName);

    ASSERT_TRUE(f.returned(f.acd.port()));
    EXPECT_EQ(f.asked_states(2), (std::vector<int32_t>{IVRnWait, Talking}));
    ASSERT_TRUE(f.state_from(f.acd.port(), Talking));
    EXPECT_EQ(f.agent->agent_state, Talking);
    EXPECT_EQ(f.agent->get_active_call(), f.call);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    EXPECT_EQ(f.stream->modified_modes, (std::vector<int>{kModeHeld, kModeTalking}));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_TRUE(f.data_center.inbox.wait(1, 50ms).empty());  // no caller number released
}

// The waiting hand-over against replies twice, late, early and from elsewhere: each step is taken
// once, in its turn and from the ACD only.
TEST(TransferToIvr, WaitingRepliesOutOfTurn)
{
    enum step { held, ret, back };
    const struct {
        const char* name;
        std::vector<std::pair<step, uint16_t>> replies;  // sender port 0: the ACD's
        bool resend;            // the first request expires and goes again before any reply
        int32_t state;          // the agent's state after the replies
        bool call_held;
        std::vector<int> modes;
        size_t talking_asks;
        bool ended;
    } cases[] = {
        {"held twice", {{held, 0}, {held, 0}}, false, IVRnWait, true, {kModeHeld}, 0, false},
        {"held twice after a re-send", {{held, 0}, {held, 0}}, true, IVRnWait, true, {kModeHeld}, 0, false},
        {"held from another sender", {{held, kStrangerPort}}, false, Talking, false, {}, 0, false},
        {"talking before the return", {{held, 0}, {back, 0}}, false, IVRnWait, true, {kModeHeld}, 0, false},
        {"return twice", {{held, 0}, {ret, 0}, {ret, 0}}, false, IVRnWait, true, {kModeHeld}, 1, false},
        {"return from another sender", {{held, 0}, {ret, kStrangerPort}}, false, IVRnWait, true, {kModeHeld}, 0,
         false},
        {"return before the hold is confirmed", {{ret, 0}, {held, 0}, {back, 0}}, false, Talking, false,
         {kModeHeld, kModeTalking}, 1, true},
        {"talking twice", {{held, 0}, {ret, 0}, {back, 0}, {back, 0}}, false, Talking, false,
         {kModeHeld, kModeTalking}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ivr_fixture f;
        ASSERT_TRUE(f.to_ivr(2));
        size_t requests = 1;
        if (c.resend) {
            f.timers.advance(transaction::kResendInterval);
            ++requests;
        }
        for (const auto& [what, port] : c.replies) {
            const uint16_t from = port == 0 ? f.acd.port() : port;
            if (what == ret) {
                f.returned(from);
            } else {
                f.state_from(from, what == held ? IVRnWait : Talking);
            }
        }
        const std::vector<int32_t> states = f.asked_states(requests + c.talking_asks);
        EXPECT_EQ(static_cast<size_t>(std::count(states.begin(), states.end(), Talking)), c.talking_asks);
        EXPECT_EQ(f.agent->agent_state, c.state);
        EXPECT_EQ(f.agent->get_held_call(), c.call_held ? f.call : nullptr);
        EXPECT_EQ(f.agent->get_active_call(), c.call_held ? nullptr : f.call);
        EXPECT_EQ(f.stream->modified_modes, c.modes);
        EXPECT_EQ(f.agent->get_current_action() == nullptr, c.ended);
    }
}

// The blind hand-over's confirmation counts once, only from the ACD: a copy from elsewhere or a
// second one (after a re-send) neither sends a second SMS context clean-up nor moves the agent.
TEST(TransferToIvr, BlindConfirmationOutOfTurn)
{
    for (const bool stranger : {true, false}) {
        ivr_fixture f;
        ASSERT_TRUE(f.to_ivr(0));
        f.timers.advance(transaction::kResendInterval);
        EXPECT_EQ(f.asked_states(2), (std::vector<int32_t>{Waiting, Waiting}));
        f.state_from(stranger ? kStrangerPort : f.acd.port(), BackProcess);
        f.agent->sms_sender.sms_callee_id = "next";  // a context that comes after the confirmation
        f.state_from(stranger ? kStrangerPort : f.acd.port(), BackProcess);
        EXPECT_EQ(f.agent->agent_state, stranger ? Talking : BackProcess) << stranger;
        EXPECT_EQ(f.agent->sms_sender.sms_callee_id, "next") << stranger;
        EXPECT_EQ(f.agent->get_current_action() == nullptr, !stranger) << stranger;
    }
}

}  // namespace
