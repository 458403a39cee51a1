#include "call_fixture.h"

#include "service/protocol/conference_messages.h"
#include "service/session/agent_states.h"
#include "service/session/transaction.h"

#include <gtest/gtest.h>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;
using address = std::pair<uint32_t, uint16_t>;

constexpr uint16_t kEarTalkPort = 41002;

// A talking-agent list entry naming a service at that peer, as the ACD writes it.
std::string entry(const std::string& name, const session_test::server_peer& at)
{
    return name + "(x)," + std::to_string(at.ip()) + "," + std::to_string(at.port());
}

// A page of the ACD's talking-agent list, with the invokeID given.
SIPCCMsg_ACD_GetTalkingAgentConf talking_page(const std::string& list, uint8_t last, const std::string& mark = "")
{
    SIPCCMsg_ACD_GetTalkingAgentConf page;
    page.theList = list;
    page.bEnd = last;
    page.invokeID = mark;
    return page;
}

struct monitor_fixture : call_fixture {
    session_test::server_peer stranger;

    std::vector<transport_test::received> sent_to(session_test::server_peer& p, size_t n,
                                                  std::chrono::milliseconds within = 5000ms)
    {
        return p.inbox.wait_from(transport_test::net_port(agent->transport->local_port()), n, within);
    }
    bool has_event(const std::string& text) const { return all_events().find(text) != std::string::npos; }
};

// A team leader of the group "acme%^#sales", idle, who listens in on agent2, whose service is the
// peer "target".
struct supervisor_fixture : monitor_fixture {
    session_test::server_peer target;

    supervisor_fixture()
    {
        conf& c = *agent->configuration;
        c.loginSucc.user_role = 3;
        c.corpName = "acme";
        c.departmentItems = {"acme%^#sales", "acme%^#support"};
        agent->agent_state = ForeProcess;
    }

    SIPCCMsg_Client_MonitRequestConf acceptance(const char* supervisor = "agent1")
    {
        SIPCCMsg_Client_MonitRequestConf m;
        m.bAllow = 1;
        m.bSucc = 1;
        m.agentName_Src = supervisor;
        m.agentName_Dest = "agent2";
        m.CallId = "call-9";
        m.firstLineNo = "13800001111";
        m.srcAsd.Add("p", "udp/rtp");
        m.srcAsd.Add("c", "G711");
        m.gatewayWanI = inet_addr("127.0.9.1");
        m.gatewayLanIp = inet_addr("127.0.9.2");
        m.earTalkIp = inet_addr("127.0.9.7");
        m.earTalkPort = htons(kEarTalkPort);
        return m;
    }
    bool from_target(const SIPCCMessage& m) { return from(m, target.ip(), target.port()); }
    bool start_monitoring(const std::string& who)
    {
        link_frame_writer w(Class_FuncCall, dispidActionStartMonit, "ActionStartMonit");
        w.put_text(who);
        return agent->dispatch(nullptr, Class_FuncCall, dispidActionStartMonit, w.data(), w.size(),
                               htonl(INADDR_LOOPBACK), agent->control_port);
    }

    // Up to the request at agent2's service.
    SIPCCMsg_Client_MonitRequest to_request()
    {
        start_monitoring("agent2");
        sent_to(acd, 1);
        from_acd(talking_page(entry("agent2", target), 1));
        const auto request = sent_to(target, 1);
        return request.empty() ? SIPCCMsg_Client_MonitRequest{} : decode<SIPCCMsg_Client_MonitRequest>(request[0]);
    }
};

// From idle: ForeProcess is asked first; the list comes in two pages with a malformed entry; the
// request names the new listen-only stream; the acceptance makes that stream the active call, whose
// far end is agent2's recording channel on the host the ACD named.
TEST(MonitorStart, ListensToTheAgentTheAcdNamed)
{
    supervisor_fixture f;
    f.agent->agent_state = Waiting;
    ASSERT_TRUE(f.start_monitoring("agent2"));
    auto at_acd = f.sent_to(f.acd, 1);
    ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 66}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(at_acd[0]).agentState, ForeProcess);
    ASSERT_TRUE(f.state_reply(ForeProcess));
    at_acd = f.sent_to(f.acd, 2);
    ASSERT_EQ(kinds(at_acd).at(1), (kind{7, 350}));
    EXPECT_EQ(decode<SIPCCMsg_Client_GetTalkingAgent>(at_acd[1]).Group, "acme%^#sales");

    ASSERT_TRUE(f.from_acd(talking_page("Agent2(a),1,2||agent2 (b),1,2|agent3(c),1", 0)));
    ASSERT_TRUE(f.from_acd(talking_page(entry("agent2", f.target), 1)));
    const auto request = f.sent_to(f.target, 1);
    ASSERT_EQ(kinds(request), (std::vector<kind>{{7, 352}}));
    const auto asked = decode<SIPCCMsg_Client_MonitRequest>(request[0]);
    EXPECT_EQ(asked.port, htons(recording_stream::kLocalPort));
    EXPECT_EQ(asked.agentName, "agent1");
    EXPECT_EQ(asked.agentName_Src, "agent1");
    EXPECT_EQ(asked.agentName_Dest, "agent2");
    ASSERT_EQ(f.calls->streams.size(), 1u);
    const auto stream = f.calls->streams[0];
    EXPECT_EQ(std::string(stream->param.cod.name), "ILBC");
    EXPECT_EQ(stream->opened_modes, (std::vector<int>{kModeListening}));

    ASSERT_TRUE(f.from_target(f.acceptance()));
    const auto call = f.agent->get_active_call();
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->monitoring_call);
    EXPECT_EQ(call->call_id, "call-9");
    EXPECT_EQ(call->monitor_dest_agent, "agent2");
    EXPECT_EQ(call->get_audio_stream(), stream);
    EXPECT_EQ(address(stream->param.remote_ip, stream->param.remote_port),
              address(f.target.ip(), htons(kEarTalkPort)));
    const connection* monitored = call->find_connection("agent2");
    ASSERT_NE(monitored, nullptr);
    EXPECT_EQ(address(monitored->device.ip, monitored->device.second_port), address(f.target.ip(), f.target.port()));
    EXPECT_TRUE(f.has_event("<LC>STRING_START_LISTEN</LC>"));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->agent_state, ForeProcess);
}

// A reply twice, late after a re-send, before its request, for another supervisor or from a
// sender other than the one asked leaves the action waiting and the calls as they were.
TEST(MonitorStart, RepliesTwiceLateEarlyForeignOrMisdirectedChangeNothing)
{
    {
        SCOPED_TRACE("an acceptance before the request, and a list from a stranger");
        supervisor_fixture f;
        f.start_monitoring("agent2");
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.from_target(f.acceptance()));
        ASSERT_TRUE(f.from(talking_page(entry("agent2", f.stranger), 1), f.stranger.ip(), f.stranger.port()));
        EXPECT_TRUE(f.calls->streams.empty());
        EXPECT_TRUE(f.sent_to(f.stranger, 1, 300ms).empty());
        EXPECT_NE(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->get_active_call(), nullptr);
    }
    {
        SCOPED_TRACE("the list before the state is confirmed, the state from a stranger, then the state twice");
        supervisor_fixture f;
        f.agent->agent_state = Waiting;
        f.start_monitoring("agent2");
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.from_acd(talking_page(entry("agent2", f.target), 1)));
        SIPCCMsg_ACD_AgentQueryStateConf state;
        state.agentState = ForeProcess;
        ASSERT_TRUE(f.from(state, f.stranger.ip(), f.stranger.port()));
        EXPECT_EQ(f.sent_to(f.acd, 2, 300ms).size(), 1u);
        ASSERT_TRUE(f.state_reply(ForeProcess));
        f.state_reply(ForeProcess);
        const auto at_acd = f.sent_to(f.acd, 3, 300ms);
        EXPECT_EQ(kinds(at_acd), (std::vector<kind>{{7, 66}, {7, 350}}));
        EXPECT_TRUE(f.calls->streams.empty());
        EXPECT_NE(f.agent->get_current_action(), nullptr);
    }
    {
        SCOPED_TRACE("an acceptance from a stranger and one for another supervisor, then the right one twice");
        supervisor_fixture f;
        f.to_request();
        ASSERT_TRUE(f.from(f.acceptance(), f.stranger.ip(), f.stranger.port()));
        ASSERT_TRUE(f.from_target(f.acceptance("agent7")));
        EXPECT_EQ(f.agent->get_active_call(), nullptr);
        EXPECT_NE(f.agent->get_current_action(), nullptr);
        ASSERT_TRUE(f.from_target(f.acceptance()));
        const auto listening = f.agent->get_active_call();
        ASSERT_NE(listening, nullptr);
        f.from_target(f.acceptance());  // no action takes it now
        EXPECT_EQ(f.agent->get_active_call(), listening);
        EXPECT_EQ(f.calls->streams.size(), 1u);
    }
    {
        SCOPED_TRACE("the acceptance late after the request's re-send, then again");
        supervisor_fixture f;
        f.to_request();
        f.timers.advance(transaction::kResendInterval);
        EXPECT_EQ(f.sent_to(f.target, 2).size(), 2u);
        ASSERT_TRUE(f.from_target(f.acceptance()));
        f.from_target(f.acceptance());  // no action takes it now
        EXPECT_TRUE(f.agent->get_active_call()->monitoring_call);
        EXPECT_EQ(f.calls->streams.size(), 1u);
        f.timers.advance(transaction::kResendInterval);
        EXPECT_EQ(f.sent_to(f.target, 3, 300ms).size(), 2u);  // nothing re-sent after the acceptance
    }
}

// Each way a listen-in does not start: what the supervisor is told, and nothing left behind.
TEST(MonitorStart, RefusalsAndFailures)
{
    {
        SCOPED_TRACE("refused by the monitored agent: finished, the supervisor told");
        supervisor_fixture f;
        f.to_request();
        auto refusal = f.acceptance();
        refusal.bAllow = 0;
        ASSERT_TRUE(f.from_target(refusal));
        EXPECT_TRUE(f.has_event("<LC>STRING_LISTEN_FAIL</LC>"));
        EXPECT_TRUE(f.has_event("error:3803"));
        EXPECT_EQ(f.agent->get_active_call(), nullptr);
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
    }
    {
        SCOPED_TRACE("the target is not in the complete list: names match exactly");
        supervisor_fixture f;
        f.start_monitoring("agent2 ");
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.from_acd(talking_page(entry("agent2", f.target), 1)));
        EXPECT_TRUE(f.calls->streams.empty());
        EXPECT_TRUE(f.sent_to(f.target, 1, 300ms).empty());
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
    }
    {
        SCOPED_TRACE("the listen-in stream cannot be set up");
        supervisor_fixture f;
        f.calls->stream_init = kInitNoDevice;
        f.to_request();
        EXPECT_TRUE(f.has_event("<LC>STRING_OPEN_DEVICE_FAIL</LC>"));
        EXPECT_TRUE(f.has_event("error:3600"));
        EXPECT_TRUE(f.sent_to(f.target, 1, 300ms).empty());
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
    }
    {
        SCOPED_TRACE("the ACD does not confirm ForeProcess");
        supervisor_fixture f;
        f.agent->agent_state = Waiting;
        f.start_monitoring("agent2");
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.state_reply(Waiting));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.sent_to(f.acd, 2, 300ms).size(), 1u);
    }
    {
        SCOPED_TRACE("an agent without the right to monitor asks nobody");
        supervisor_fixture f;
        f.agent->configuration->loginSucc.user_role = 2;
        f.start_monitoring("agent2");
        EXPECT_TRUE(f.has_event("<LC>STRING_NO_ALLOW_MONIT</LC>"));
        EXPECT_TRUE(f.sent_to(f.acd, 1, 300ms).empty());
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
    }
}

// The supervisor listening: ear talk on and off, the forced end, the stop, and the barge-in.
struct listening_fixture : supervisor_fixture {
    std::shared_ptr<local_call> listening;
    std::shared_ptr<recording_stream> stream;

    listening_fixture()
    {
        to_request();
        from_target(acceptance());
        listening = agent->get_active_call();
        stream = calls->streams.at(0);
    }
};

TEST(Listening, EarTalkForcedEndAndStop)
{
    listening_fixture f;
    ASSERT_TRUE(f.control_call(dispidActionMonitorEarTalk));
    ASSERT_TRUE(f.control_call(dispidActionMonitorStopEarTalk));
    EXPECT_EQ(f.stream->opened_modes, (std::vector<int>{kModeListening, kModeTalking, kModeListening}));
    EXPECT_EQ(f.stream->opened_to.at(1), address(inet_addr("127.0.9.7"), htons(kEarTalkPort)));
    EXPECT_EQ(f.stream->opened_to.at(2), address(0, 0));

    ASSERT_TRUE(f.control_call(dispidActionMonitorClearCall));
    auto at_target = f.sent_to(f.target, 2);
    ASSERT_EQ(kinds(at_target).at(1), (kind{65, 874}));
    const auto order = decode<SIPCCMsg_MonitorClearCall>(at_target[1]);
    EXPECT_EQ(order.agentName, "agent1");
    EXPECT_EQ(order.agentName_Dest, "agent2");

    ASSERT_TRUE(f.control_call(dispidActionStopMonit));
    at_target = f.sent_to(f.target, 3);
    ASSERT_EQ(kinds(at_target).at(2), (kind{7, 356}));
    EXPECT_EQ(decode<SIPCCMsg_Client_StopMonit>(at_target[2]).agentName, "agent1");
    EXPECT_TRUE(f.has_event("<LC>STRING_LISTEN_FINISH</LC>"));
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);

    // Without a listen-in nothing is sent or shown, and the ear talk is not handled.
    ASSERT_TRUE(f.control_call(dispidActionStopMonit));
    ASSERT_TRUE(f.control_call(dispidActionMonitorClearCall));
    EXPECT_FALSE(f.control_call(dispidActionMonitorEarTalk));
    EXPECT_FALSE(f.control_call(dispidActionMonitorInterrupt));
    EXPECT_EQ(f.sent_to(f.target, 4, 300ms).size(), 3u);
}

// The barge-in makes the monitored agent's leg active and the customer's held with a stream of the
// monitored call's framing and codec; the conference joins them only from ForeProcess.
TEST(Listening, BargeInRebuildsTheLegs)
{
    for (const int32_t state : {int32_t(ForeProcess), int32_t(Talking)}) {
        SCOPED_TRACE(state);
        listening_fixture f;
        f.agent->agent_state = state;
        ASSERT_TRUE(f.control_call(dispidActionMonitorInterrupt));
        const auto agent_leg = f.agent->get_active_call();
        const auto customer_leg = f.agent->get_held_call();
        ASSERT_NE(agent_leg, nullptr);
        ASSERT_NE(customer_leg, nullptr);
        EXPECT_EQ(agent_leg->remote, "agent2");
        EXPECT_EQ(agent_leg->get_audio_stream(), nullptr);
        EXPECT_EQ(customer_leg->remote, "13800001111");
        EXPECT_EQ(customer_leg->call_type, PSTN_CALL);
        ASSERT_EQ(f.calls->streams.size(), 2u);
        EXPECT_EQ(customer_leg->get_audio_stream(), f.calls->streams[1]);
        EXPECT_TRUE(f.calls->streams[1]->param.rtp);
        EXPECT_EQ(std::string(f.calls->streams[1]->param.cod.name), "G711");
        ASSERT_EQ(customer_leg->connections.size(), 2u);
        EXPECT_EQ(customer_leg->connections[1].device.type, CallParty_VoiceGateWay);
        const auto running = f.agent->get_current_action();
        if (state == ForeProcess) {
            ASSERT_NE(running, nullptr);
            EXPECT_EQ(running->name(), "conference action");
        } else {
            EXPECT_EQ(running, nullptr);
        }
    }
}

// The monitored agent "agent1" talks to a customer; the supervisor "boss" asks from the service
// "boss". Nothing announces it: the platform's protocol has no such announcement.
struct monitored_fixture : monitor_fixture {
    session_test::server_peer boss;
    std::shared_ptr<local_call> call = std::make_shared<local_call>();
    std::shared_ptr<recording_stream> stream = std::make_shared<recording_stream>(stream_param());

    monitored_fixture()
    {
        call->call_id = "call-1";
        call->local = "agent1";
        call->remote = "13800001111";
        call->set_audio_stream(stream);
        agent->set_active_call(call);
        agent->agent_state = Talking;
    }

    SIPCCMsg_Client_MonitRequest request(const char* supervisor = "boss", const char* monitored = "agent1")
    {
        SIPCCMsg_Client_MonitRequest m;
        m.ip = inet_addr("127.0.9.9");  // the body's address is not where audio goes
        m.port = htons(40100);
        m.agentName = supervisor;
        m.agentName_Src = supervisor;
        m.agentName_Dest = monitored;
        return m;
    }
    bool from_boss(const SIPCCMessage& m) { return from(m, boss.ip(), boss.port()); }
    SIPCCMsg_Client_StopMonit stop(const char* supervisor = "boss")
    {
        SIPCCMsg_Client_StopMonit m;
        m.agentName = supervisor;
        return m;
    }
    static SIPCCMsg_MonitorClearCall forced_end(const char* monitored = "agent1")
    {
        SIPCCMsg_MonitorClearCall order;
        order.agentName = "boss";
        order.agentName_Dest = monitored;
        return order;
    }
};

// A supervisor's request: the answer names the call and its recording channel, and the audio goes
// to the host the request came from at the port the request names; the stop closes exactly that
// destination, and a new listen-in adds and removes only its own.
TEST(MonitorAnswer, SupervisorListensAndStops)
{
    monitored_fixture f;
    ASSERT_TRUE(f.from_boss(f.stop()));  // before any listen-in: nothing to close
    EXPECT_TRUE(f.stream->closed_monitors.empty());
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    ASSERT_TRUE(f.from_boss(f.request()));
    auto replies = f.sent_to(f.boss, 1);
    ASSERT_EQ(kinds(replies), (std::vector<kind>{{7, 353}}));
    const auto answer = decode<SIPCCMsg_Client_MonitRequestConf>(replies[0]);
    EXPECT_EQ(answer.bAllow, 1);
    EXPECT_EQ(answer.CallId, "call-1");
    EXPECT_EQ(answer.firstLineNo, "13800001111");
    EXPECT_EQ(answer.earTalkPort, htons(recording_stream::kRecPort));
    EXPECT_EQ(answer.srcAsd.GetValue("c"), std::string(f.stream->param.cod.name));
    const address destination(f.boss.ip(), htons(40100));
    EXPECT_EQ(f.stream->monitors, (std::vector<address>{destination}));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);

    ASSERT_TRUE(f.from_boss(f.stop()));
    EXPECT_EQ(f.stream->closed_monitors, (std::vector<address>{destination}));
    EXPECT_EQ(f.call->find_connection("boss"), nullptr);

    auto again = f.request();
    again.port = htons(40200);
    ASSERT_TRUE(f.from_boss(again));
    ASSERT_TRUE(f.from_boss(f.stop()));
    EXPECT_EQ(f.stream->closed_monitors, (std::vector<address>{destination, {f.boss.ip(), htons(40200)}}));
}

// Any service may ask, under any name that differs from its agentName_Src too: each gets the audio at
// its own host, one destination each.
TEST(MonitorAnswer, AnyServiceMayAskAndHearsAtItsOwnHost)
{
    monitored_fixture f;
    auto request = f.request("chief");
    request.agentName_Src = "boss";
    ASSERT_TRUE(f.from(request, f.stranger.ip(), f.stranger.port()));
    const auto reply = f.sent_to(f.stranger, 1);
    ASSERT_EQ(kinds(reply), (std::vector<kind>{{7, 353}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_MonitRequestConf>(reply[0]).bAllow, 1);
    ASSERT_TRUE(f.from_boss(f.request()));
    EXPECT_EQ(f.stream->monitors,
              (std::vector<address>{{f.stranger.ip(), htons(40100)}, {f.boss.ip(), htons(40100)}}));
}

// What the monitored side refuses: no call, no stream, another target. The refusal goes to the
// datagram's sender and no audio leaves.
TEST(MonitorAnswer, RefusedWithoutCallStreamOrAsTheTarget)
{
    struct refused_case {
        const char* what;
        std::function<void(monitored_fixture&)> arrange;
        const char* target;
    };
    const refused_case cases[] = {
        {"addressed to another agent", nullptr, "agent9"},
        {"no call", [](monitored_fixture& f) { f.agent->reset_call(); }, "agent1"},
        {"a call without a stream", [](monitored_fixture& f) { f.call->set_audio_stream(nullptr); }, "agent1"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        monitored_fixture f;
        if (c.arrange) c.arrange(f);
        ASSERT_TRUE(f.from_boss(f.request("boss", c.target)));
        const auto reply = f.sent_to(f.boss, 1);
        ASSERT_EQ(kinds(reply), (std::vector<kind>{{7, 353}}));
        EXPECT_EQ(decode<SIPCCMsg_Client_MonitRequestConf>(reply[0]).bAllow, 0);
        EXPECT_TRUE(f.stream->monitors.empty());
        EXPECT_EQ(f.call->find_connection("boss"), nullptr);
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
    }
}

// A stop or forced end from another host than the one the supervisor listens from, a forced end by
// a supervisor that does not listen, and one for another agent change nothing.
TEST(MonitorAnswer, StopsAndForcedEndsOnlyFromTheListeningHost)
{
    {
        monitored_fixture f;
        ASSERT_TRUE(f.from(monitored_fixture::forced_end(), f.boss.ip(), f.boss.port()));  // not listening
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->get_active_call(), f.call);
    }
    monitored_fixture f;
    ASSERT_TRUE(f.from_boss(f.request()));
    const uint32_t other_host = inet_addr("127.0.9.8");
    ASSERT_TRUE(f.from(f.stop(), other_host, f.boss.port()));
    ASSERT_TRUE(f.from(monitored_fixture::forced_end(), other_host, f.boss.port()));
    ASSERT_TRUE(f.from_boss(monitored_fixture::forced_end("Agent1")));
    EXPECT_TRUE(f.stream->closed_monitors.empty());
    EXPECT_NE(f.call->find_connection("boss"), nullptr);
    EXPECT_EQ(f.agent->get_active_call(), f.call);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// A request repeated (its re-send) keeps one destination; the listening supervisor's forced end
// hangs the call up.
TEST(MonitorAnswer, RepeatedRequestAndForcedEnd)
{
    monitored_fixture f;
    ASSERT_TRUE(f.from_boss(f.request()));
    ASSERT_TRUE(f.from_boss(f.request()));
    EXPECT_EQ(f.sent_to(f.boss, 2).size(), 2u);
    EXPECT_EQ(f.stream->monitors.size() - f.stream->closed_monitors.size(), 1u);
    size_t listeners = 0;
    for (const connection& c : f.call->connections) listeners += c.matches("boss") ? 1 : 0;
    EXPECT_EQ(listeners, 1u);

    ASSERT_TRUE(f.from_boss(monitored_fixture::forced_end()));
    const auto running = f.agent->get_current_action();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->name(), "clear call action");
}

// The desktop's talking-agent query: the scope by role, and each page as event 13.
TEST(TalkingAgents, QueryScopeAndPagesAsEvents)
{
    for (const int32_t role : {2, 4}) {
        SCOPED_TRACE(role);
        supervisor_fixture f;
        f.agent->configuration->loginSucc.user_role = role;
        ASSERT_TRUE(f.control_call(dispidActionGetTalkingAgent));
        const auto asked = f.sent_to(f.acd, 1);
        ASSERT_EQ(kinds(asked), (std::vector<kind>{{7, 350}}));
        EXPECT_EQ(decode<SIPCCMsg_Client_GetTalkingAgent>(asked[0]).Group, role == 4 ? "acme%^#" : "acme%^#sales");
        ASSERT_TRUE(f.from_acd(talking_page("a(1),2,3", 0)));
        ASSERT_TRUE(f.from_acd(talking_page("", 1)));
        ASSERT_TRUE(f.from(talking_page("x(1),2,3", 1), f.stranger.ip(), f.stranger.port()));
        ASSERT_TRUE(f.from_acd(talking_page("y(1),2,3", 1, "agent1")));  // whatever its invokeID
        EXPECT_TRUE(f.has_event("eventidOnGetFullTalkingAgentInfo: \"0::a(1),2,3\""));
        EXPECT_TRUE(f.has_event("eventidOnGetFullTalkingAgentInfo: \"1::\""));
        EXPECT_FALSE(f.has_event("x(1)"));
        EXPECT_TRUE(f.has_event("eventidOnGetFullTalkingAgentInfo: \"1::y(1),2,3\""));
    }
}

}  // namespace
