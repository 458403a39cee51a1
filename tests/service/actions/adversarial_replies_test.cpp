// The call actions against a network that repeats, reorders and loses: each reply twice, late
// (after a re-send), before its request, for another call and from a sender other than the one
// asked. None of them may change the call, the action or the streams.

#include "call_fixture.h"

#include "service/actions/clear_call.h"
#include "service/foundation/public/log_capture.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/route_select_messages.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace actions_test;
using kind = std::pair<int32_t, int32_t>;

const uint16_t kStrangerPort = htons(9);

size_t count_of(const std::vector<transport_test::received>& items, kind k)
{
    return static_cast<size_t>(std::count_if(items.begin(), items.end(), [&](const transport_test::received& r) {
        return r.msg_class == k.first && r.msg_type == k.second;
    }));
}

size_t count_in(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

enum class sender { asked, stranger };

// The establishment of an answered gateway call: counted once, only after the answer, only from the
// server of its class and only for this call.
TEST(AnswerCallAdversarial, Establishment)
{
    const struct {
        const char* name;
        bool answered;
        bool from_acd;  // (2, 32) instead of (12, 91)
        sender from;
        int copies;
        const char* call_id;
        size_t state_requests;
    } cases[] = {
        {"before the answer", false, false, sender::asked, 1, "", 0},
        {"from another sender", true, false, sender::stranger, 1, "", 0},
        {"twice", true, false, sender::asked, 2, "", 1},
        {"the ACD's, twice", true, true, sender::asked, 2, "call-1", 1},
        {"the ACD's, for another call", true, true, sender::asked, 1, "call-x", 0},
        {"the ACD's, from another sender", true, true, sender::stranger, 1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_fixture f;
        ASSERT_TRUE(f.from_acd(gateway_call()));
        f.ring();
        if (c.answered) f.control_call(dispidActionOffHook);
        for (int i = 0; i < c.copies; ++i) {
            if (c.from_acd) {
                SIPCCMsg_ACD_CallEstablished established;
                established.callID = c.call_id;
                f.from(established, f.acd.ip(), c.from == sender::asked ? f.acd.port() : kStrangerPort);
            } else {
                f.from(SIPCCMsg_UState_CallEstablished(), f.ustate.ip(),
                       c.from == sender::asked ? f.ustate.port() : kStrangerPort);
            }
        }
        EXPECT_EQ(count_of(f.acd.inbox.wait_exactly(c.state_requests), {7, 66}), c.state_requests);
        EXPECT_EQ(f.agent->agent_state, Ringing);
        EXPECT_EQ(f.agent->get_current_action(), f.calls->answering.lock());
    }
}

// The ACD's answer to the agent-state request of a peer agent's call whose media path is still
// open: taken once, only when asked and only from the ACD. Unanswered, the request ends the action
// at its first expiry, and a late answer must not end the clear call that follows either.
TEST(AnswerCallAdversarial, AgentStateAnswer)
{
    const struct {
        const char* name;
        bool asked;
        bool expired;
        sender from;
        int copies;
        size_t connected;  // "connected" notices, each with a text-chat sign-in
        const char* current;
    } cases[] = {
        {"before its request", false, false, sender::asked, 1, 0, answer_call::kName},
        {"from another sender", true, false, sender::stranger, 1, 0, answer_call::kName},
        {"twice", true, false, sender::asked, 2, 1, answer_call::kName},
        {"late, after the request expired", true, true, sender::asked, 2, 0, clear_call::kName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_fixture f;
        ASSERT_TRUE(f.from_acd(agent_call()));
        f.ring();
        size_t requests = 0;
        if (c.asked) {
            f.control_call(dispidActionOffHook);
            f.from_acd(SIPCCMsg_ACD_CallEstablished());
            requests = 1;
            if (c.expired) f.timers.advance(5000);
        }
        const size_t at_acd = 1 + (c.asked ? 1 : 0) + requests;  // received, answer, state requests
        EXPECT_EQ(count_of(f.acd.inbox.wait(at_acd), {7, 66}), requests);
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = OpTalking;
        for (int i = 0; i < c.copies; ++i) f.from(reply, f.acd.ip(), c.from == sender::asked ? f.acd.port() : kStrangerPort);

        EXPECT_EQ(count_of(f.text_chat.inbox.wait_exactly(c.connected), {7, 176}), c.connected);
        EXPECT_EQ(count_in(f.all_events(), "<LC>STRING_CONNECT_SUCC</LC>"), c.connected);
        EXPECT_EQ(f.agent->agent_state, c.connected != 0 ? OpTalking : Ringing);
        ASSERT_NE(f.agent->get_current_action(), nullptr);  // the media path is still open
        EXPECT_EQ(f.agent->get_current_action()->name(), c.current);
        EXPECT_TRUE(f.calls->streams.empty());
    }
}

// The transmit relay's grant: only the first one, only from the relay asked, only once asked. A
// grant taken twice would drop the call's holder, whose release stops the live channel.
TEST(AnswerCallAdversarial, TransmitGrant)
{
    const struct {
        const char* name;
        bool asked;
        bool resent;
        sender from;
        int copies;
        bool granted;
    } cases[] = {
        {"twice", true, false, sender::asked, 2, true},
        {"late, after the request was given up", true, true, sender::asked, 2, true},
        {"before its request", false, false, sender::asked, 1, false},
        {"from another sender", true, false, sender::stranger, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_fixture f;
        session_test::server_peer relay;
        ASSERT_TRUE(f.from_acd(agent_call()));
        f.ring();
        size_t requests = 0;
        if (c.asked) {
            SIPCCMsg_ACD_MediaRequest media;
            media.transmitServerIP = relay.ip();
            media.transmitServerPort = relay.port();
            ASSERT_TRUE(f.from_acd(media));
            requests = 1;
            if (c.resent) f.timers.advance(5000);  // unanswered: the call goes on without the relay
        }
        EXPECT_EQ(count_of(relay.inbox.wait(requests), {11, 57}), requests);
        for (int i = 0; i < c.copies; ++i) {
            SIPCCMsg_Trans_TransmitRequestConf grant;
            grant.audioPort = htons(static_cast<uint16_t>(42000 + i));
            f.from(grant, relay.ip(), c.from == sender::asked ? relay.port() : kStrangerPort);
        }
        const std::shared_ptr<local_call> call = f.agent->get_active_call();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->attributes.count(call_key::kTransmitRes), c.granted ? 1u : 0u);
        EXPECT_EQ(count_of(relay.inbox.wait_exactly(requests), {11, 59}), 0u);  // no channel stopped

        f.control_call(dispidActionOffHook);
        f.from_acd(SIPCCMsg_ACD_CallEstablished());
        f.state_reply(OpTalking);
        if (c.granted) {
            ASSERT_EQ(f.calls->streams.size(), 1u);
            EXPECT_EQ(f.calls->streams[0]->param.remote_port, htons(42000));  // the first grant's
            EXPECT_EQ(f.agent->get_current_action(), nullptr);
        } else {
            EXPECT_TRUE(f.calls->streams.empty());
            EXPECT_EQ(f.agent->get_current_action(), f.calls->answering.lock());  // still waits for a path
        }
    }
}

// The data-trans relay's grant for a gateway call, the same rules.
TEST(AnswerCallAdversarial, DataTransGrant)
{
    const struct {
        const char* name;
        bool relay_configured;
        bool resent;
        sender from;
        int copies;
        bool granted;
    } cases[] = {
        {"twice", true, false, sender::asked, 2, true},
        {"late, after the request was given up", true, true, sender::asked, 2, true},
        {"not asked for: no data-trans relay in the login", false, false, sender::asked, 1, false},
        {"from another sender", true, false, sender::stranger, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_fixture f;
        session_test::server_peer relay;
        if (c.relay_configured) {
            f.agent->configuration->loginSucc.transSererIp = relay.ip();
            f.agent->configuration->loginSucc.transServerPort = relay.port();
        }
        ASSERT_TRUE(f.from_acd(gateway_call()));
        f.ring();
        const size_t requests = c.relay_configured ? 1 : 0;
        if (c.resent) f.timers.advance(5000);
        EXPECT_EQ(count_of(relay.inbox.wait(requests), {27, 341}), requests);
        for (int i = 0; i < c.copies; ++i) {
            SIPCCMsg_DataTrans_StartTransConf grant;
            grant.channelIndex = 3 + i;
            grant.port = htons(static_cast<uint16_t>(43000 + i));
            f.from(grant, relay.ip(), c.from == sender::asked ? relay.port() : kStrangerPort);
        }
        const std::shared_ptr<local_call> call = f.agent->get_active_call();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->attributes.count(call_key::kDataTransRes), c.granted ? 1u : 0u);
        EXPECT_EQ(count_of(relay.inbox.wait_exactly(requests), {27, 343}), 0u);  // no channel stopped

        f.control_call(dispidActionOffHook);
        f.from_ustate(SIPCCMsg_UState_CallEstablished());
        f.state_reply(Talking);
        if (c.granted) {
            ASSERT_EQ(f.calls->streams.size(), 1u);
            EXPECT_EQ(f.calls->streams[0]->param.remote_port, htons(43000));
        }
    }
}

// A route node's channel confirmation for a gateway call: the selector takes it only from the node
// asked and only for its pending request; the action takes only the first, and its channel is
// stopped when the call record ends.
TEST(AnswerCallAdversarial, RouteGrant)
{
    const struct {
        const char* name;
        bool asked;
        sender from;
        int copies;
        bool granted;
    } cases[] = {
        {"twice", true, sender::asked, 2, true},
        {"before its request", false, sender::asked, 1, false},
        {"from another sender", true, sender::stranger, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_fixture f;
        session_test::server_peer route_server;
        session_test::server_peer node;
        auto selector = std::make_shared<CRouteSelector>();
        selector->AddSelectServer(route_server.ip(), route_server.port());
        route_node gateway;
        gateway.id = 7;
        gateway.Type = CRouteProber::kGatewayNode;
        gateway.ip = gateway_call().audioIP;
        gateway.MainPort = gateway_call().audioRtpPort;
        selector->AddServerData({gateway});
        ASSERT_TRUE(selector->Start(0));
        f.agent->route_selector = selector;
        ASSERT_TRUE(f.from_acd(gateway_call()));
        f.ring();
        const auto select = route_server.inbox.wait(1);
        ASSERT_EQ(kinds(select), (std::vector<kind>{{59, 810}}));
        const int32_t invoke_id = decode<SIPCCMsg_RouteSelect_RouteSelect>(select[0]).InvokeId;
        if (c.asked) {
            SIPCCMsg_RouteSelect_RouteSelectConf answer;
            answer.InvokeId = invoke_id;
            route_node relay;
            relay.id = 21;
            relay.Type = CRouteProber::kRelayNode;
            relay.ip = node.ip();
            relay.MainPort = node.port();
            answer.nodes = {relay};
            f.from(answer, route_server.ip(), route_server.port());
            EXPECT_EQ(kinds(node.inbox.wait(1)), (std::vector<kind>{{59, 812}}));
        }
        for (int i = 0; i < c.copies; ++i) {
            SIPCCMsg_RouteSelect_RouteRequestConf confirmation;
            confirmation.InvokeId = invoke_id;
            confirmation.Succ = 1;
            confirmation.ChannelId = 55;
            confirmation.Port = htons(static_cast<uint16_t>(44000 + i));
            f.from(confirmation, c.from == sender::asked ? node.ip() : inet_addr("127.0.9.77"), node.port());
        }
        std::shared_ptr<local_call> call = f.agent->get_active_call();
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->attributes.count(call_key::kRouteSelectRes), c.granted ? 1u : 0u);
        call.reset();
        EXPECT_EQ(count_of(node.inbox.wait_exactly(c.asked ? 1 : 0), {59, 814}), 0u);  // no channel stopped

        f.control_call(dispidActionOffHook);
        f.from_ustate(SIPCCMsg_UState_CallEstablished());
        f.state_reply(Talking);
        if (c.granted) {
            ASSERT_EQ(f.calls->streams.size(), 1u);
            EXPECT_EQ(f.calls->streams[0]->param.remote_ip, node.ip());
            EXPECT_EQ(f.calls->streams[0]->param.remote_port, htons(44000));  // the first grant's
            // The channel ends with the call record, long after the action that opened it.
            ASSERT_EQ(f.agent->get_current_action(), nullptr);
            f.agent->reset_call();
            EXPECT_EQ(count_of(node.inbox.wait(2), {59, 814}), 1u);
        }
        f.agent->route_selector.reset();
    }
}

// The called number is what follows the callee's first "^", whatever the other pieces hold; the
// record's mark characters inside a piece do not cut it.
TEST(AnswerCall, CalledNumberFollowsTheFirstCaret)
{
    const struct {
        const char* uui;
        const char* called;
        const char* callee;
        const char* private_data;
    } cases[] = {
        {"13800001111%^#trunk1^4008001234%^#priv%^#0", "4008001234", "trunk1^4008001234", "priv"},
        {"13800001111%^#trunk1^400#80%12^3%^#p%r^i#v%^#0", "400#80%12^3", "trunk1^400#80%12^3", "p%r^i#v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uui);
        call_fixture f;
        SIPCCMsg_ACD_CallDelivered d = gateway_call();
        d.uuiData = c.uui;
        ASSERT_TRUE(f.from_acd(d));
        f.ring();
        const std::string events = f.all_events();
        EXPECT_NE(events.find(std::string("<LC>STRING_CALLEE</LC>：") + c.called + "\""), std::string::npos) << events;
        EXPECT_NE(events.find(std::string("event 6 eventidOnCallDelivered: \"call-1\" | \"13800001111\" | \"") +
                              c.called + "\""),
                  std::string::npos)
            << events;
        EXPECT_EQ(f.agent->get_active_call()->get_value(call_key::kCalleeId), c.callee);
        EXPECT_EQ(f.agent->get_active_call()->get_value(call_key::kPrivateData), c.private_data);
    }
}

// An active call with a gateway party "cust", being hung up by the agent toward the user-state
// server.
std::shared_ptr<local_call> hung_up_call(call_fixture& f)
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
    f.agent->set_active_call(c);
    f.agent->agent_state = Talking;
    f.agent->start_action(f.calls->make_clear_call(*f.agent, *f.agent, false, false, -1));
    return c;
}

// The release reports of a hang-up: one release, one state request; a report from a sender other
// than the server of its class changes nothing. A report for neither call ends in the reset that
// clear call keeps for that case, so that the agent never hangs in the call.
TEST(ClearCallAdversarial, ReleaseReports)
{
    const struct {
        const char* name;
        bool resent;
        bool from_acd;  // (2, 34) instead of (12, 90)
        sender from;
        int copies;
        const char* party;
        size_t state_requests;
    } cases[] = {
        {"twice", false, false, sender::asked, 2, "cust", 1},
        {"late, after a re-send", true, false, sender::asked, 2, "cust", 1},
        {"from another sender", false, false, sender::stranger, 1, "cust", 0},
        {"the ACD's, from another sender", false, true, sender::stranger, 1, "cust", 0},
        {"the ACD's after the user-state server's", false, true, sender::asked, 1, "cust", 1},
        {"for another call: reset", false, false, sender::asked, 1, "other", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_fixture f;
        const std::shared_ptr<local_call> call = hung_up_call(f);
        if (c.resent) f.timers.advance(5000);
        EXPECT_EQ(count_of(f.ustate.inbox.wait(c.resent ? 2 : 1), {7, 10}), c.resent ? 2u : 1u);
        if (std::string(c.name) == "the ACD's after the user-state server's") {
            SIPCCMsg_UState_CallReleased first;
            first.theOtherParty = "cust";
            f.from_ustate(first);
        }
        for (int i = 0; i < c.copies; ++i) {
            if (c.from_acd) {
                SIPCCMsg_ACD_CallReleased release;
                release.releasedParty = c.party;
                f.from(release, f.acd.ip(), c.from == sender::asked ? f.acd.port() : kStrangerPort);
            } else {
                SIPCCMsg_UState_CallReleased release;
                release.theOtherParty = c.party;
                f.from(release, f.ustate.ip(), c.from == sender::asked ? f.ustate.port() : kStrangerPort);
            }
        }
        EXPECT_EQ(count_of(f.acd.inbox.wait_exactly(c.state_requests), {7, 66}), c.state_requests);
        EXPECT_EQ(f.agent->get_active_call(), c.state_requests == 0 ? call : nullptr);
        EXPECT_EQ(f.agent->agent_state, Talking);
        EXPECT_NE(f.agent->get_current_action(), nullptr);
    }
}

// The ACD's answer to the state request that ends the clear call: taken once, only when asked and
// only from the ACD.
TEST(ClearCallAdversarial, AgentStateAnswer)
{
    const struct {
        const char* name;
        bool asked;
        bool resent;
        sender from;
        int copies;
        bool finished;
    } cases[] = {
        {"before its request", false, false, sender::asked, 1, false},
        {"from another sender", true, false, sender::stranger, 1, false},
        {"twice", true, false, sender::asked, 2, true},
        {"late, after a re-send", true, true, sender::asked, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        call_fixture f;
        log_capture log;
        const std::shared_ptr<local_call> call = hung_up_call(f);
        if (c.asked) {
            SIPCCMsg_UState_CallReleased release;
            release.theOtherParty = "cust";
            f.from_ustate(release);
            if (c.resent) f.timers.advance(5000);
            EXPECT_EQ(count_of(f.acd.inbox.wait(c.resent ? 2 : 1), {7, 66}), c.resent ? 2u : 1u);
        }
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = Waiting;
        for (int i = 0; i < c.copies; ++i) f.from(reply, f.acd.ip(), c.from == sender::asked ? f.acd.port() : kStrangerPort);

        const std::string lines = log.lines();
        EXPECT_EQ(count_in(lines, "clear call action finished"), c.finished ? 1u : 0u);
        EXPECT_EQ(f.agent->agent_state, c.finished ? Waiting : Talking);
        EXPECT_EQ(f.agent->get_current_action() == nullptr, c.finished);
        EXPECT_EQ(f.agent->get_active_call(), c.asked ? nullptr : call);
    }
}

}  // namespace
