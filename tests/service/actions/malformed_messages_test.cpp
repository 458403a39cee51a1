#include "call_fixture.h"

#include "service/protocol/call_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

// A call message cut inside its last block is dropped whole: no action starts or moves on, nothing
// is sent, the desktop hears nothing and the agent's call and state stay as they were.

namespace {

using namespace actions_test;
using namespace std::chrono_literals;

constexpr auto kSettle = 300ms;  // time for a loopback datagram on a loaded machine

std::shared_ptr<local_call> talk_with_customer()
{
    auto c = std::make_shared<local_call>();
    c->call_id = "call-9";
    c->local = "agent1";
    c->remote = "cust";
    c->calling = "cust";
    connection me;
    me.party_id = me.device.id = "agent1";
    me.device.type = CallParty_Agent;
    connection them;
    them.party_id = them.device.id = "cust";
    them.device.type = CallParty_VoiceGateWay;
    c->connections = {me, them};
    return c;
}

// The agent has hung up the talk and the clear call waits for the user-state server's release.
void hanging_up(call_fixture& f)
{
    f.agent->set_active_call(talk_with_customer());
    f.agent->agent_state = Talking;
    f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, false, false, -1));
    ASSERT_EQ(f.ustate.inbox.wait(1).size(), 1u);
}

// The bytes less their last one, checked to be malformed.
template <class M>
std::string cut(const M& m)
{
    std::string bytes = session_test::encoded(m);
    bytes.pop_back();
    M probe;
    EXPECT_FALSE(CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), probe))
        << "still decodes: " << m.msgType;
    return bytes;
}

template <class M>
bool deliver_cut(call_fixture& f, const M& m, const session_test::server_peer& from)
{
    const std::string bytes = cut(m);
    return f.agent->dispatch(f.agent->transport, m.msgClass, m.msgType, bytes.data(),
                             static_cast<int32_t>(bytes.size()), from.ip(), from.port());
}

TEST(DecodeOrDrop, CutCallMessagesChangeNothing)
{
    const struct {
        const char* name;
        std::function<void(call_fixture&)> before;
        std::function<void(call_fixture&)> deliver;
    } cases[] = {
        {"delivered call", [](call_fixture&) {},
         [](call_fixture& f) {
             SIPCCMsg_ACD_CallDelivered call = gateway_call();
             call.extraText3 = "x";  // so the last byte belongs to a text
             EXPECT_TRUE(deliver_cut(f, call, f.acd));
         }},
        {"call release", hanging_up,
         [](call_fixture& f) {
             SIPCCMsg_UState_CallReleased released;
             released.theOtherParty = "cust";
             released.extraText2 = "x";
             EXPECT_TRUE(deliver_cut(f, released, f.ustate));
         }},
        {"state answer after the release",
         [](call_fixture& f) {
             hanging_up(f);
             SIPCCMsg_UState_CallReleased released;
             released.theOtherParty = "cust";
             ASSERT_TRUE(f.from_ustate(released));
             ASSERT_EQ(f.acd.inbox.wait(1).size(), 1u);
         },
         [](call_fixture& f) {
             SIPCCMsg_ACD_AgentQueryStateConf reply;
             reply.agentState = Waiting;
             reply.bQuerySucess = true;
             reply.additionalInfo = "info";
             reply.handleId = "h1";
             EXPECT_TRUE(deliver_cut(f, reply, f.acd));
         }},
    };
    for (const auto& c : cases) {
        call_fixture f;
        c.before(f);
        const std::vector<session_test::server_peer*> servers{&f.acd, &f.ustate, &f.text_chat};
        std::this_thread::sleep_for(kSettle);  // what the set-up sent has arrived by now
        std::vector<size_t> arrived;  // the inboxes keep all, so the count from here on is what counts
        for (session_test::server_peer* server : servers) arrived.push_back(server->inbox.wait(0).size());
        const std::shared_ptr<action> running = f.agent->get_current_action();
        const std::shared_ptr<local_call> call = f.agent->get_active_call();
        const int32_t state = f.agent->agent_state;
        const size_t events = f.link.sent.size();

        c.deliver(f);
        EXPECT_EQ(f.agent->get_current_action(), running) << c.name;
        EXPECT_EQ(f.agent->get_active_call(), call) << c.name;
        EXPECT_EQ(f.agent->agent_state, state) << c.name;
        EXPECT_EQ(f.link.sent.size(), events) << c.name << "\n" << f.all_events();
        std::this_thread::sleep_for(kSettle);
        for (size_t i = 0; i < servers.size(); ++i)
            EXPECT_EQ(servers[i]->inbox.wait(0).size(), arrived[i]) << c.name << " server " << i;
    }
}

}  // namespace
