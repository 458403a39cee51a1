// The agent dial: its state chain, the call it asks for, the voice path to the peer agent (LAN,
// relay after an unanswered LAN test), the consultation under hold, and replies that come twice,
// late, early, for another call or from a sender other than the one asked.

#include "call_fixture.h"

#include "service/actions/call_media.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/agent_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

constexpr const char* kCallId = "call-9";
const uint16_t kPeerAudioPort = htons(5000);
const uint16_t kRelayAudioPort = htons(6000);

size_t count_of(const std::vector<transport_test::received>& items, kind k)
{
    return static_cast<size_t>(std::count_if(items.begin(), items.end(), [&](const transport_test::received& r) {
        return r.msg_class == k.first && r.msg_type == k.second;
    }));
}

// The agent "agent1" dials "agent2", who listens at the peer's address; a relay is configured.
struct dial_fixture : call_fixture {
    session_test::server_peer peer;
    session_test::server_peer stranger;
    session_test::server_peer relay;

    dial_fixture()
    {
        conf& c = *agent->configuration;
        c.serverAddresses[conf::kMediaSideAddress] = relay.ip();
        c.serverPorts[conf::kMediaSidePort] = relay.port();
    }

    std::shared_ptr<dial_agent> dial() const { return calls->dialling_agent.lock(); }
    std::shared_ptr<recording_stream> stream() const
    {
        return calls->streams.empty() ? nullptr : calls->streams.back();
    }

    bool call_agent(const char* target)
    {
        link_frame_writer w(Class_FuncCall, dispidActionCallOtherAgent, "call");
        w.put_text(target);
        return agent->dispatch(nullptr, Class_FuncCall, dispidActionCallOtherAgent, w.data(), w.size(),
                               htonl(INADDR_LOOPBACK), agent->control_port);
    }

    bool state_with_call(int32_t state, const char* call_id = kCallId)
    {
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = state;
        reply.additionalInfo = call_id;
        reply.callTransID = "trans-1";
        return from_acd(reply);
    }
    bool ringing()
    {
        SIPCCMsg_ACD_AgentMakeCallConf reply;
        reply.callingState = 7;
        return from_acd(reply);
    }
    SIPCCMsg_ACD_CallArriveToAgent arrival(const char* call_id = kCallId) const
    {
        SIPCCMsg_ACD_CallArriveToAgent a;
        a.agentID = "agent2";
        a.lanIP = peer.ip();
        a.lanMainSockPort = peer.port();
        a.callID = call_id;
        a.mediaInfo.Add("p", "udp/rtp");
        a.mediaInfo.Add("c", "G711");
        return a;
    }
    bool test_net_conf_from(const session_test::server_peer& from)
    {
        SIPCCMsg_Client_AgentTestNetConf conf;
        conf.OppName = "agent2";
        return this->from(conf, from.ip(), from.port());
    }
    bool lan_port_from(const session_test::server_peer& from)
    {
        SIPCCMsg_Client_LanPortApprize ports;
        ports.lanAudioPort = kPeerAudioPort;
        return this->from(ports, from.ip(), from.port());
    }
    bool established(const char* call_id = kCallId)
    {
        SIPCCMsg_ACD_CallEstablished e;
        e.theOtherParty = "agent2";
        e.callID = call_id;
        return from_acd(e);
    }

    // From the command to the call placed: state 6, then 10 with the call's id, then AgentMakeCall.
    void place_call()
    {
        agent->agent_state = Waiting;
        ASSERT_TRUE(call_agent("agent2"));
        acd.inbox.wait(1);
        ASSERT_TRUE(state_reply(ForeProcess));
        acd.inbox.wait(2);
        ASSERT_TRUE(state_with_call(Dialing));
        ASSERT_EQ(count_of(acd.inbox.wait(3), {7, 68}), 1u);
    }
    // The call rings at the peer, which has been announced.
    void ring_peer()
    {
        place_call();
        ASSERT_TRUE(ringing());
        ASSERT_TRUE(from_acd(arrival()));
        ASSERT_EQ(kinds(peer.inbox.wait(1)), (std::vector<kind>{{7, 155}}));
    }
};

// Waiting agent to agent over the LAN: 6, 10, the call, the peer's LAN answer and port, the
// establishment, 4; the stream goes to the announced peer at its LAN audio port and the dial finishes.
TEST(DialAgent, ToAnotherAgentOverTheLan)
{
    dial_fixture f;
    f.place_call();
    const auto to_acd = f.acd.inbox.wait(3);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(to_acd[0]).agentState, ForeProcess);
    const auto dialling = decode<SIPCCMsg_Client_AgentQueryState>(to_acd[1]);
    EXPECT_EQ(dialling.agentState, Dialing);
    EXPECT_EQ(dialling.bInnerCall, 1);
    const auto call = decode<SIPCCMsg_Client_AgentMakeCall>(to_acd[2]);
    EXPECT_EQ(call.targetType, CallParty_Agent);
    EXPECT_EQ(call.targetPosition, "agent2");
    EXPECT_EQ(call.callID, kCallId);
    EXPECT_EQ(call.calledNum, "agent1%^#agent2%^#%^#3");
    EXPECT_EQ(call.originalData, "");
    std::vector<std::string> offered;
    call.mediaInfo.GetValues("c", offered);
    EXPECT_EQ(offered, (std::vector<std::string>{"ISAC", "ILBC", "G729", "G711"}));

    ASSERT_TRUE(f.ringing());
    ASSERT_NE(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_active_call()->call_id, kCallId);
    ASSERT_TRUE(f.from_acd(f.arrival()));
    f.peer.inbox.wait(1);
    ASSERT_TRUE(f.test_net_conf_from(f.peer));
    const auto to_peer = f.peer.inbox.wait(2);
    ASSERT_EQ(kinds(to_peer), (std::vector<kind>{{7, 155}, {7, 157}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_LanPortApprize>(to_peer[1]).lanAudioPort, htons(recording_stream::kLocalPort));
    ASSERT_TRUE(f.lan_port_from(f.peer));
    ASSERT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(f.stream()->param.remote_ip, f.peer.ip());
    EXPECT_EQ(f.stream()->param.remote_port, kPeerAudioPort);
    EXPECT_EQ(f.stream()->param.cod.name, std::string("G711"));
    EXPECT_TRUE(f.stream()->param.rtp);
    EXPECT_EQ(f.stream()->opened_modes, std::vector<int>{kModeTalking});

    ASSERT_TRUE(f.established());
    const auto talking = f.acd.inbox.wait(4);
    ASSERT_EQ(talking.size(), 4u);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(talking[3]).agentState, Talking);
    ASSERT_TRUE(f.state_reply(Talking));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_NE(f.all_events().find("<LC>STRING_CONNECT_SUCC</LC>"), std::string::npos);
    EXPECT_EQ(f.agent->get_active_call()->get_audio_stream(), f.stream());
    EXPECT_EQ(f.stream()->opened_modes, std::vector<int>{kModeTalking}) << "opened once";
}

// Dialled while holding a customer: state 11 then 12, a two-entry offer, the held call summed up,
// the held call's recording sequence raised, and on connection the held call announced to the
// colleague.
TEST(DialAgent, ConsultationUnderHold)
{
    dial_fixture f;
    auto held = std::make_shared<local_call>();
    held->call_id = "call-1";
    held->call_type = PSTN_CALL;
    held->remote = "line7";
    held->calling = "13800001111";
    held->called = "4001";
    connection me;
    me.party_id = "agent1";
    connection customer;
    customer.party_id = "line7";
    customer.device.type = CallParty_VoiceGateWay;
    customer.device.ip = inet_addr("127.0.9.2");  // the gateway answered on its LAN address
    customer.device.port = htons(30000);
    held->connections = {me, customer};
    // The answer of that call stored its gateway, whose LAN address the probe recorded.
    f.agent->configuration->lastCallUserAudioIp = inet_addr("127.0.9.1");
    std::promise<void> probed;
    f.calls->probes->check(inet_addr("127.0.9.1"), inet_addr("127.0.9.2"), htons(30000));
    f.calls->probes->when_done(inet_addr("127.0.9.1"), [&probed](bool, bool) { probed.set_value(); });
    probed.get_future().wait();
    held->attributes[kRecordSeq] = int32_t{2};
    f.agent->held_call = held;
    f.agent->agent_state = Holding;
    f.agent->configuration->agentRecServerIP = f.relay.ip();  // recording on: a server is named
    f.agent->configuration->notifyAgentLoginConf.cIsAgentRecord = 1;

    ASSERT_TRUE(f.call_agent("agent2"));
    const auto first = f.acd.inbox.wait(1);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(first[0]).agentState, DialUnderHold);
    ASSERT_TRUE(f.state_with_call(DialUnderHold));
    const auto call = decode<SIPCCMsg_Client_AgentMakeCall>(f.acd.inbox.wait(2).at(1));
    EXPECT_EQ(call.originalData, "CallPhone,call-1,13800001111,agent1");
    EXPECT_EQ(call.calledNum, "13800001111%^#4001%^#%^#0");
    EXPECT_EQ(call.mediaInfo, [] {
        MediaInfoList two;
        two.Add("p", "udp/rtp");
        two.Add("c", "ILBC");
        return two;
    }());
    std::vector<std::string> offered;
    call.mediaInfo.GetValues("c", offered);
    EXPECT_EQ(offered, std::vector<std::string>{"ILBC"});
    EXPECT_EQ(std::any_cast<int32_t>(held->attributes[kRecordSeq]), 3);

    ASSERT_TRUE(f.ringing());
    ASSERT_TRUE(f.from_acd(f.arrival()));
    ASSERT_TRUE(f.test_net_conf_from(f.peer));
    ASSERT_TRUE(f.lan_port_from(f.peer));
    ASSERT_TRUE(f.established());
    const auto asked = f.acd.inbox.wait(3);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(asked.at(2)).agentState, TalkUnderHold);
    ASSERT_TRUE(f.state_reply(TalkUnderHold));
    const auto notice = f.acd.inbox.wait(4);
    ASSERT_EQ(notice.size(), 4u);
    const auto prepare = decode<SIPCCMsg_Client_PrepareTransfer>(notice[3]);
    EXPECT_EQ(prepare.callID, "call-1");
    EXPECT_EQ(prepare.theParty, "agent2");
    EXPECT_EQ(prepare.otherParty, "line7");
    EXPECT_EQ(prepare.otherPartyType, CallParty_VoiceGateWay);
    EXPECT_EQ(prepare.AudioIp, inet_addr("127.0.9.1")) << "the gateway's public address, not the line's LAN one";
    EXPECT_EQ(prepare.lanIP, inet_addr("127.0.9.2"));
    EXPECT_EQ(prepare.AudioPort, htons(30000));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_held_call(), held);
    EXPECT_EQ(f.agent->agent_state, TalkUnderHold);
}

// The peer's LAN test stays unanswered for 1500 ms: the ACD is asked for the media and the relay for
// a channel; the peer's late answers are not acted on, and the relay's grant carries the voice.
TEST(DialAgent, UnansweredLanTestFallsBackToTheRelay)
{
    dial_fixture f;
    f.ring_peer();
    f.timers.advance(1499);
    EXPECT_TRUE(f.relay.inbox.wait(1, 100ms).empty());
    f.timers.advance(1);
    const auto asked = f.relay.inbox.wait(1);
    ASSERT_EQ(kinds(asked), (std::vector<kind>{{11, 57}}));
    const auto request = decode<SIPCCMsg_Trans_TransmitRequest>(asked[0]);
    EXPECT_EQ(request.callID, kCallId);
    EXPECT_EQ(request.strCodec, "G711");
    EXPECT_EQ(count_of(f.acd.inbox.wait(4), {7, 12}), 1u);  // the media request

    ASSERT_TRUE(f.test_net_conf_from(f.peer));
    ASSERT_TRUE(f.lan_port_from(f.peer));
    EXPECT_TRUE(f.calls->streams.empty()) << "no LAN stream once the relay was tried";
    EXPECT_EQ(count_of(f.peer.inbox.wait(2, 100ms), {7, 157}), 0u);

    SIPCCMsg_Trans_TransmitRequestConf grant;
    grant.audioPort = kRelayAudioPort;
    ASSERT_TRUE(f.from(grant, f.relay.ip(), f.relay.port()));
    ASSERT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(f.stream()->param.remote_ip, f.relay.ip());
    EXPECT_EQ(f.stream()->param.remote_port, kRelayAudioPort);
    ASSERT_TRUE(f.established());
    f.acd.inbox.wait(5);
    ASSERT_TRUE(f.state_reply(Talking));
    EXPECT_EQ(f.stream()->opened_modes, std::vector<int>{kModeTalking});
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// Refusals and hang-ups end the dial as failed; the held party hanging up turns it into a plain dial.
TEST(DialAgent, RefusedOrReleased)
{
    for (const int32_t refusal : {4, 5, 8}) {
        dial_fixture f;
        f.place_call();
        SIPCCMsg_ACD_AgentMakeCallConf reply;
        reply.callingState = refusal;
        ASSERT_TRUE(f.from_acd(reply));
        EXPECT_NE(f.agent->get_current_action(), f.dial()) << refusal;
        EXPECT_EQ(f.agent->get_active_call(), nullptr) << refusal;
    }
    {
        dial_fixture f;  // the peer hangs up while it rings
        f.ring_peer();
        SIPCCMsg_ACD_CallReleased released;
        released.releasedParty = "agent2";
        ASSERT_TRUE(f.from_acd(released));
        EXPECT_NE(f.agent->get_current_action(), f.dial());
        EXPECT_EQ(f.agent->get_active_call(), nullptr);
    }
}

// Each reply that is not due leaves the call, the action and the streams as they were.
TEST(DialAgent, RepliesOutOfTurn)
{
    {
        dial_fixture f;  // the state confirmation twice, and a late 6 after 10 was taken: one call
        f.place_call();
        ASSERT_TRUE(f.state_with_call(Dialing));
        ASSERT_TRUE(f.state_reply(ForeProcess));
        EXPECT_EQ(count_of(f.acd.inbox.wait(5, 200ms), {7, 68}), 1u);
        EXPECT_EQ(f.dial()->own_call->call_id, kCallId);
    }
    {
        dial_fixture f;  // the call's set-up replies before the call was placed
        f.agent->agent_state = Waiting;
        ASSERT_TRUE(f.call_agent("agent2"));
        f.acd.inbox.wait(1);
        ASSERT_TRUE(f.ringing());
        ASSERT_TRUE(f.from_acd(f.arrival()));
        ASSERT_TRUE(f.established());
        EXPECT_EQ(f.agent->get_active_call(), nullptr);
        EXPECT_TRUE(f.peer.inbox.wait(1, 200ms).empty());
        EXPECT_EQ(f.acd.inbox.wait(2, 100ms).size(), 1u);
        EXPECT_EQ(f.agent->get_current_action(), f.dial());
    }
    {
        dial_fixture f;  // the arrival and the establishment for another call
        f.place_call();
        ASSERT_TRUE(f.from_acd(f.arrival("call-x")));
        ASSERT_TRUE(f.established("call-x"));
        EXPECT_TRUE(f.peer.inbox.wait(1, 200ms).empty());
        EXPECT_EQ(f.acd.inbox.wait(4, 100ms).size(), 3u);
    }
    {
        dial_fixture f;  // the arrival twice: one LAN test; the establishment twice: one state request
        f.ring_peer();
        ASSERT_TRUE(f.from_acd(f.arrival()));
        EXPECT_EQ(f.peer.inbox.wait(2, 200ms).size(), 1u);
        ASSERT_TRUE(f.established());
        ASSERT_TRUE(f.established());
        EXPECT_EQ(f.acd.inbox.wait(5, 200ms).size(), 4u);
    }
    {
        dial_fixture f;  // the peer's answers before the ACD announced the peer
        f.place_call();
        ASSERT_TRUE(f.test_net_conf_from(f.peer));
        ASSERT_TRUE(f.lan_port_from(f.peer));
        EXPECT_TRUE(f.calls->streams.empty());
        EXPECT_FALSE(f.dial()->media_ready);
    }
    {
        dial_fixture f;  // the state confirmation from the user-state server
        f.agent->agent_state = Waiting;
        ASSERT_TRUE(f.call_agent("agent2"));
        f.acd.inbox.wait(1);
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = ForeProcess;
        ASSERT_TRUE(f.from_ustate(reply));
        EXPECT_EQ(f.agent->agent_state, Waiting);
        EXPECT_EQ(f.acd.inbox.wait(2, 200ms).size(), 1u);
    }
}

// Only the peer the ACD announced for this call may speak for it: a LAN answer or port from any
// other address or port is dropped, so no stream is made toward it and the LAN test's request
// stays pending until the announced peer answers.
TEST(DialAgent, PeerMessagesOnlyFromTheAnnouncedPeer)
{
    dial_fixture f;
    f.ring_peer();
    ASSERT_TRUE(f.test_net_conf_from(f.stranger));
    ASSERT_TRUE(f.lan_port_from(f.stranger));
    ASSERT_TRUE(f.test_net_conf_from(f.acd));
    EXPECT_TRUE(f.calls->streams.empty());
    EXPECT_FALSE(f.dial()->media_ready);
    EXPECT_TRUE(f.stranger.inbox.wait(1, 100ms).empty());

    ASSERT_TRUE(f.test_net_conf_from(f.peer));
    ASSERT_EQ(f.calls->streams.size(), 1u);
    ASSERT_TRUE(f.lan_port_from(f.stranger));  // a port for the stream from elsewhere: still dropped
    EXPECT_TRUE(f.stream()->opened_modes.empty());
    ASSERT_TRUE(f.lan_port_from(f.peer));
    EXPECT_EQ(f.stream()->param.remote_ip, f.peer.ip());
    EXPECT_EQ(f.stream()->param.remote_port, kPeerAudioPort);

    f.timers.advance(1500);  // answered: no fall-back to the relay
    EXPECT_TRUE(f.relay.inbox.wait(1, 200ms).empty());
}

}  // namespace
