/*
 * Hands shortened messages straight to the agent's dispatch and compares what the agent holds
 * before and after. cut makes the bytes and deliver passes them in as if they came from a given
 * server. The first test shows that decoding fails for the three messages used, which the other
 * two tests rely on. Those check a running login step and the agent's own map handlers, looking at
 * state, timers, desktop events and the servers' inboxes.
 */
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/login.h"
#include "service/session/login_flow_support.h"

#include <gtest/gtest.h>

#include <functional>

// A message cut inside its last block is dropped whole: the handler sends nothing, tells the desktop
// nothing and keeps its state, where acting on the half-filled message would have moved on.

namespace {

using namespace quorvex;
using namespace platform_sim;
using namespace std::chrono_literals;
using session_test::agent_fixture;
using session_test::login_fixture;
using session_test::server_peer;

// The encoded message less its last byte, checked to be malformed.
std::string cut(const SIPCCMessage& m)
{
    std::string bytes = session_test::encoded(m);
    bytes.pop_back();
    return bytes;
}

// Calls dispatch directly, without the network, with the sender's address given by the caller. The
// result tells whether a handler took the message, which is true for a cut one too: it is
// consumed, not passed on. The bytes live only for the length of the call.
bool deliver(agent& a, const SIPCCMessage& m, uint32_t ip, uint16_t port)
{
    const std::string bytes = cut(m);
    return a.dispatch(a.transport, m.msgClass, m.msgType, bytes.data(), static_cast<int32_t>(bytes.size()), ip, port);
}

TEST(DecodeOrDrop, CutMessagesAreMalformed)
{
    SIPCCMsg_Login_UserLoginSucc succ;
    succ.agentID = "7001";
    SIPCCMsg_OneKeySwitch_GetHeartBeatConf beats;
    beats.HeartBeatServerIP = 1;
    SIPCCMsg_ACD_SetClientAgentState order;
    order.agentState = Parking;
    order.extraText1 = "note";
    // One message for each handler tested below. If a cut message still decoded, those tests would
    // be checking the wrong thing.
    for (SIPCCMessage* m : std::initializer_list<SIPCCMessage*>{&succ, &beats, &order}) {
        const std::string bytes = cut(*m);
        EXPECT_FALSE(decode_or_drop(bytes.data(), static_cast<int32_t>(bytes.size()), *m)) << m->msgType;
    }
}

// A login step's reply: the step waits on, nothing goes to the next server, the record is unchanged.
TEST(DecodeOrDrop, LoginStepReplyCutDoesNotAdvance)
{
    login_fixture f;
    // The login server keeps its answer back, so the login stays at user_login until the test
    // delivers its own reply.
    f.role(roles::login).withhold({Class_Client, Type_Client_UserLogin});
    f.call_login();
    ASSERT_TRUE(f.wait_count(roles::login, Class_Client, Type_Client_UserLogin, 1));
    // A plain pointer to the running action; it is good only as long as the agent keeps that
    // action as its current one.
    auto* running = dynamic_cast<login*>(f.agent->get_current_action().get());
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(running->current_step(), login::step::user_login);
    const size_t events_before = f.link.sent.size();
    const std::string account_before = f.agent->configuration->agentAccount;

    SIPCCMsg_Login_UserLoginSucc reply;
    reply.agentID = "7001";
    reply.agentName_Return = "7001";
    // Names the login server itself as the main proxy, so that a step taken on this reply would
    // send its notification to a server whose messages are counted below.
    reply.mainproxyip = f.role(roles::login).ip();
    // The role's port needs htons here, while the port of a server_peer is passed to deliver as it
    // stands.
    EXPECT_TRUE(deliver(*f.agent, reply, f.role(roles::login).ip(), htons(f.role(roles::login).port())));
    f.pump_for(100ms);

    EXPECT_EQ(running->current_step(), login::step::user_login);
    EXPECT_EQ(f.agent->configuration->loginSucc.agentID, "");
    EXPECT_EQ(f.agent->configuration->agentAccount, account_before);
    EXPECT_EQ(f.count(roles::login, Class_Client, Type_Client_NotifyAgentLogin), 0u);
    EXPECT_EQ(f.link.sent.size(), events_before);
}

// Map handlers of the agent itself: a cut message is taken, and leaves the agent as it was.
TEST(DecodeOrDrop, AgentMessagesCutChangeNothing)
{
    const struct {
        const char* name;
        std::function<void(agent_fixture&, server_peer&)> deliver_cut;
        std::function<bool(agent_fixture&)> unchanged;
    } cases[] = {
        {"heart-beat servers",
         [](agent_fixture& f, server_peer& beats) {
             // The sender is entered as a register server first, and the answer names a live peer.
             // A heart beat started from the cut message would therefore land in that peer's
             // inbox.
             f.agent->configuration->registerServers.push_back({f.acd.ip(), f.acd.port()});
             SIPCCMsg_OneKeySwitch_GetHeartBeatConf conf;
             conf.HeartBeatServerIP = beats.ip();
             conf.HeartBeatServerPort = beats.port();
             conf.HeartBeatServerBackupIP = beats.ip();
             conf.HeartBeatServerBackupPort = beats.port();
             EXPECT_TRUE(deliver(*f.agent, conf, f.acd.ip(), f.acd.port()));
         },
         [](agent_fixture& f) {
             const SIPCCMsg_OneKeySwitch_GetHeartBeatConf& kept = f.agent->configuration->heartBeatConf;
             return kept.HeartBeatServerIP == 0 && kept.HeartBeatServerPort == 0;
         }},
        {"agent state order",
         [](agent_fixture& f, server_peer&) {
             // Login type 1, state Waiting and the ACD as sender are the conditions under which a
             // whole order moves the agent to Parking, so an unchanged state comes from the cut.
             f.agent->configuration->loginType = 1;
             f.agent->agent_state = Waiting;
             SIPCCMsg_ACD_SetClientAgentState order;
             order.agentState = Parking;
             order.extraText1 = "note";
             EXPECT_TRUE(deliver(*f.agent, order, f.acd.ip(), f.acd.port()));
         },
         [](agent_fixture& f) { return f.agent->agent_state == Waiting; }},
    };
    for (const auto& c : cases) {
        agent_fixture f;
        server_peer beats;
        // Compared with the count after delivery, so a timer started by the handler is noticed
        // whatever the fixture itself has running.
        const size_t timers_before = f.timers.pending();
        c.deliver_cut(f, beats);
        EXPECT_TRUE(c.unchanged(f)) << c.name;
        EXPECT_EQ(f.timers.pending(), timers_before) << c.name;
        EXPECT_TRUE(f.link.sent.empty()) << c.name;
        // Waits up to 50 ms for one message and expects none, first at the heart-beat peer and
        // then at the ACD.
        EXPECT_TRUE(beats.inbox.wait(1, 50ms).empty()) << c.name;
        EXPECT_TRUE(f.acd.inbox.wait(1, 50ms).empty()) << c.name;
    }
}

}  // namespace
