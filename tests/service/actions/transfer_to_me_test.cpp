#include "call_fixture.h"

#include "service/actions/transfer_to_me.h"
#include "service/foundation/public/log_capture.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/agent_states.h"
#include "tools/platform_sim/sim_messages.h"

#include <gtest/gtest.h>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

const uint16_t kStrangerPort = htons(9);
const uint32_t kGatewayWan = inet_addr("127.0.9.1");
const uint32_t kGatewayLan = inet_addr("127.0.9.2");
const uint16_t kGatewayPort = htons(30000);

// The agent talks with "agent2", who consults it about the customer "cust"; the ACD prepares the
// customer's hand-over and then hands the call over.
struct taking_fixture : call_fixture {
    session_test::server_peer relay;
    std::shared_ptr<local_call> consulting = std::make_shared<local_call>();
    std::shared_ptr<recording_stream> consulting_stream;

    explicit taking_fixture(const std::string& original_data = "OutDial,x,13800001111,agent2",
                            int32_t direction = 0)
    {
        stream_param p;
        p.rtp = false;
        p.cod = find_codec("ILBC");
        consulting_stream = std::make_shared<recording_stream>(p);
        auto delivered = std::make_shared<SIPCCMsg_ACD_CallDelivered>(agent_call());
        delivered->originalData = original_data;
        consulting->call_id = "call-2";
        consulting->local = "agent1";
        consulting->remote = "agent2";
        consulting->direction = direction;
        consulting->attributes[call_key::kDeliveredMsg] = delivered;
        consulting->attributes[call_key::kComSymbol] = std::string("sym");
        consulting->set_audio_stream(consulting_stream);
        agent->set_active_call(consulting);
        agent->agent_state = OpTalking;
    }

    void use_relay()
    {
        conf& c = *agent->configuration;
        c.loginSucc.transSererIp = relay.ip();
        c.loginSucc.transServerPort = relay.port();
    }

    static SIPCCMsg_ACD_PrepareTransfer preparation(const std::string& party = "cust")
    {
        SIPCCMsg_ACD_PrepareTransfer p;
        p.callID = "call-1";
        p.otherParty = party;
        p.otherPartyType = CallParty_VoiceGateWay;
        p.AudioIp = kGatewayWan;
        p.AudioPort = kGatewayPort;
        p.lanIP = kGatewayLan;
        return p;
    }
    static SIPCCMsg_ACD_TransferCall hand_over(const std::string& party = "cust")
    {
        SIPCCMsg_ACD_TransferCall t;
        t.presideAgent = "agent2";
        t.theParty = party;  // the customer being transferred
        t.otherParty = "agent1";
        t.mediaInfo.Add("p", "udp/rtp");
        t.mediaInfo.Add("c", "G711");
        return t;
    }

    // Moves the test clock until the gateway probe has ended and the call's stream is made.
    void wait_for_stream()
    {
        for (int i = 0; i < 400 && calls->streams.empty(); ++i) {
            std::this_thread::sleep_for(5ms);
            timers.advance(0);
        }
    }
    bool state_reply_from(uint16_t port, int32_t state)
    {
        SIPCCMsg_ACD_AgentQueryStateConf reply;
        reply.agentState = state;
        return from(reply, acd.ip(), port);
    }
    bool relay_answer(uint16_t port, uint16_t audio_port, int32_t channel = 5)
    {
        SIPCCMsg_DataTrans_StartTransConf answer;
        answer.channelIndex = channel;
        answer.port = audio_port;
        return from(answer, relay.ip(), port);
    }
    size_t state_requests(size_t at_acd) { return kinds(acd.inbox.wait_exactly(at_acd)).size() - 1; }
};

// The whole take-over without a relay: ready for the prepared call, the consulting call gives way to
// the customer's, whose voice goes to the gateway's public address when its LAN address is silent,
// and the ACD's Talking makes it the agent's active call.
TEST(TransferToMe, TakesOverThroughTheGateway)
{
    taking_fixture f;
    ASSERT_TRUE(f.from_acd(taking_fixture::preparation()));
    const auto ready = f.acd.inbox.wait(1);
    ASSERT_EQ(kinds(ready), (std::vector<kind>{{7, 131}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_TransReady>(ready[0]).readyParty, "agent2");
    EXPECT_EQ(decode<SIPCCMsg_Client_TransReady>(ready[0]).presideAgent, "agent1");

    ASSERT_TRUE(f.from_acd(taking_fixture::hand_over()));
    f.wait_for_stream();
    ASSERT_EQ(f.calls->streams.size(), 1u);
    const auto& stream = f.calls->streams[0];
    EXPECT_EQ(stream->param.remote_ip, kGatewayWan);
    EXPECT_EQ(stream->param.remote_port, kGatewayPort);
    EXPECT_EQ(stream->param.cod.name, "G711");
    EXPECT_TRUE(stream->param.rtp);
    EXPECT_EQ(stream->opened_modes, std::vector<int>{kModeTalking});
    EXPECT_EQ(f.agent->get_active_call(), nullptr);  // until the ACD confirms
    const auto at_acd = f.acd.inbox.wait(2);
    ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 131}, {7, 66}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(at_acd[1]).agentState, Talking);
    EXPECT_NE(f.all_events().find("<LC>STRING_PRE_CONNECTING</LC>"), std::string::npos);

    ASSERT_TRUE(f.state_reply(Talking));
    const std::shared_ptr<local_call> taken = f.agent->get_active_call();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->call_id, "call-1");
    EXPECT_EQ(taken->remote, "cust");
    EXPECT_EQ(taken->calling, "13800001111");
    EXPECT_EQ(taken->called, "agent1");
    EXPECT_EQ(taken->get_audio_stream(), stream);
    EXPECT_EQ(taken->get_value(call_key::kComSymbol), "sym");
    const call_device* gateway = taken->get_remote_device();
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(gateway->type, CallParty_VoiceGateWay);
    EXPECT_EQ(gateway->ip, kGatewayWan);
    EXPECT_EQ(f.agent->agent_state, Talking);
    EXPECT_EQ(f.agent->sms_sender.sms_callee_id, "13800001111");
    EXPECT_EQ(f.agent->sms_sender.sms_direction, "1");
    EXPECT_NE(f.all_events().find("<LC>STRING_TRANSFER_SUCC</LC>"), std::string::npos);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// The new call's parties and media come from the preparation, the hand-over and the consulting
// call's delivered data.
TEST(TransferToMe, CallFromTheAnnouncements)
{
    const struct {
        const char* name;
        const char* original_data;
        int32_t direction;
        bool media;
        const char* transport;
        const char* calling;
        const char* called;
        const char* codec;
        bool rtp;
        bool detect_framing;
    } cases[] = {
        {"incoming", "In,x,13800001111", 0, true, "udp/rtp", "13800001111", "agent1", "G711", true, false},
        {"outgoing", "OutDial,x,13800001111", 1, true, "udp", "agent1", "13800001111", "G711", false, false},
        {"short delivered data, no media", "In,x", 0, false, "", "", "agent1", "G729", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taking_fixture f(c.original_data, c.direction);
        f.from_acd(taking_fixture::preparation());
        SIPCCMsg_ACD_TransferCall t = taking_fixture::hand_over();
        t.mediaInfo = MediaInfoList();
        if (c.media) {
            t.mediaInfo.Add("p", c.transport);
            t.mediaInfo.Add("c", "G711");
        }
        f.from_acd(t);
        f.wait_for_stream();
        ASSERT_EQ(f.calls->streams.size(), 1u);
        const stream_param& p = f.calls->streams[0]->param;
        EXPECT_EQ(p.cod.name, c.codec);
        EXPECT_EQ(p.rtp, c.rtp);
        EXPECT_EQ(p.detect_framing, c.detect_framing);
        f.state_reply(Talking);
        ASSERT_NE(f.agent->get_active_call(), nullptr);
        EXPECT_EQ(f.agent->get_active_call()->calling, c.calling);
        EXPECT_EQ(f.agent->get_active_call()->called, c.called);
        EXPECT_EQ(f.agent->sms_sender.sms_callee_id, c.calling == std::string("agent1") ? c.called : c.calling);
    }
}

// A hand-over is taken only with a preparation of the same customer, both from the ACD, while the
// agent talks on a call with a stream; each preparation serves one hand-over. Anything else leaves
// the agent's call and action alone.
TEST(TransferToMe, HandOverNeedsItsPreparation)
{
    const struct {
        const char* name;
        const char* prepared;  // nullptr: no preparation
        uint16_t prepare_port;  // 0: the ACD's
        const char* handed;
        uint16_t hand_port;
        bool consulting_stream;
        bool taken;
    } cases[] = {
        {"matching", "cust", 0, "cust", 0, true, true},
        {"no preparation", nullptr, 0, "cust", 0, true, false},
        {"preparation for another call", "cust-x", 0, "cust", 0, true, false},
        {"hand-over without a party", "cust", 0, "", 0, true, false},
        {"preparation from another sender", "cust", kStrangerPort, "cust", 0, true, false},
        {"hand-over from another sender", "cust", 0, "cust", kStrangerPort, true, false},
        {"consulting call without a stream", "cust", 0, "cust", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_capture log;
        taking_fixture f;
        if (!c.consulting_stream) f.consulting->set_audio_stream(nullptr);
        if (c.prepared != nullptr) {
            f.from(taking_fixture::preparation(c.prepared), f.acd.ip(), c.prepare_port == 0 ? f.acd.port() : c.prepare_port);
        }
        f.from(taking_fixture::hand_over(c.handed), f.acd.ip(), c.hand_port == 0 ? f.acd.port() : c.hand_port);
        const std::shared_ptr<action> running = f.agent->get_current_action();
        EXPECT_EQ(running != nullptr, c.taken);
        if (!c.taken) {
            EXPECT_EQ(f.agent->get_active_call(), f.consulting);
            EXPECT_EQ(f.agent->get_active_call()->get_audio_stream() != nullptr, c.consulting_stream);
            continue;
        }
        f.wait_for_stream();
        f.state_reply(Talking);
        ASSERT_EQ(f.agent->get_current_action(), nullptr);
        // The preparation is used up: the same hand-over again is refused.
        const std::shared_ptr<local_call> taken = f.agent->get_active_call();
        f.from_acd(taking_fixture::hand_over(c.handed));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->get_active_call(), taken);
    }
    log_capture log;
    taking_fixture f;
    f.from_acd(taking_fixture::preparation("cust-x"));
    f.from_acd(taking_fixture::hand_over("cust"));
    EXPECT_NE(log.lines().find("transfer refused: it matches no prepared transfer"), std::string::npos);
}

// A hand-over in its shortest form ends after theParty (no target, no media): it is taken by the
// customer it names, with the fallback codec.
TEST(TransferToMe, ShortestHandOverIsTaken)
{
    taking_fixture f;
    ASSERT_TRUE(f.from_acd(taking_fixture::preparation()));
    const std::string bytes = platform_sim::shortest_form(taking_fixture::hand_over());
    SIPCCMsg_ACD_TransferCall shortest;
    ASSERT_TRUE(CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), shortest));
    EXPECT_FALSE(shortest.otherParty.has_value());
    ASSERT_TRUE(f.agent->dispatch(f.agent->transport, Class_ACD, Type_ACD_TransferCall, bytes.data(),
                                  static_cast<int32_t>(bytes.size()), f.acd.ip(), f.acd.port()));
    f.wait_for_stream();
    ASSERT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(f.calls->streams[0]->param.cod.name, "G729");
    ASSERT_TRUE(f.state_reply(Talking));
    ASSERT_NE(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_active_call()->remote, "cust");
}

// Through the relay: its channel carries the voice and stays with the call; a silent relay leaves
// the voice to go straight to the gateway at its first expiry. A repeated, late or foreign answer
// changes neither the stream nor the call.
TEST(TransferToMe, ThroughTheRelay)
{
    const uint16_t relay_audio = htons(40100);
    const struct {
        const char* name;
        bool expire_first;
        std::vector<uint16_t> answers;  // sender ports, 0: the relay's
        bool relayed;                   // the stream goes to the relay (else to the gateway)
        size_t streams;
    } cases[] = {
        {"answered", false, {0}, true, 1},
        {"answered twice", false, {0, 0}, true, 1},
        {"answer from another sender", false, {kStrangerPort}, false, 0},
        {"silent relay", true, {}, false, 1},
        {"late answer after the expiry", true, {0}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taking_fixture f;
        f.use_relay();
        f.from_acd(taking_fixture::preparation());
        f.from_acd(taking_fixture::hand_over());
        const auto asked = f.relay.inbox.wait(1);
        ASSERT_EQ(kinds(asked), (std::vector<kind>{{27, 341}}));
        const auto start = decode<SIPCCMsg_DataTrans_StartTrans>(asked[0]);
        EXPECT_EQ(start.agentId, "agent1");
        EXPECT_EQ(start.gwLineIp, kGatewayWan);
        EXPECT_EQ(start.gwLinePort, kGatewayPort);
        EXPECT_EQ(f.agent->get_active_call(), nullptr);  // the consulting call is gone
        if (c.expire_first) f.timers.advance(transaction::kResendInterval);
        for (uint16_t port : c.answers) f.relay_answer(port == 0 ? f.relay.port() : port, relay_audio);
        ASSERT_EQ(f.calls->streams.size(), c.streams);
        EXPECT_EQ(f.state_requests(1 + c.streams), c.streams);
        if (c.streams == 0) {
            EXPECT_NE(f.agent->get_current_action(), nullptr);
            continue;
        }
        const stream_param& p = f.calls->streams[0]->param;
        EXPECT_EQ(p.remote_ip, c.relayed ? f.relay.ip() : kGatewayWan);
        EXPECT_EQ(p.remote_port, c.relayed ? relay_audio : kGatewayPort);
        ASSERT_TRUE(f.state_reply(Talking));
        ASSERT_NE(f.agent->get_active_call(), nullptr);
        EXPECT_EQ(f.agent->get_active_call()->attributes.count(call_key::kDataTransRes), c.relayed ? 1u : 0u);
    }
}

// The ACD's Talking counts once the stream is open, from the ACD only; another state is declined.
TEST(TransferToMe, ConfirmationOutOfTurn)
{
    const struct {
        const char* name;
        bool relay_answered;  // false: the state reply comes while the relay is still asked
        uint16_t port;
        int32_t state;
        bool taken;
    } cases[] = {
        {"before its request", false, 0, Talking, false},
        {"from another sender", true, kStrangerPort, Talking, false},
        {"another state", true, 0, Waiting, false},
        {"in its turn", true, 0, Talking, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        taking_fixture f;
        f.use_relay();
        f.from_acd(taking_fixture::preparation());
        f.from_acd(taking_fixture::hand_over());
        f.relay.inbox.wait(1);
        if (c.relay_answered) f.relay_answer(f.relay.port(), htons(40100));
        f.state_reply_from(c.port == 0 ? f.acd.port() : c.port, c.state);
        EXPECT_EQ(f.agent->get_active_call() != nullptr, c.taken);
        EXPECT_EQ(f.agent->get_current_action() == nullptr, c.taken);
        EXPECT_EQ(f.agent->agent_state, c.taken ? Talking : OpTalking);
    }
}

// A stream that cannot be made ends the take-over with a word to the agent; nothing is confirmed.
TEST(TransferToMe, StreamFailure)
{
    taking_fixture f;
    f.calls->stream_init = kInitNoDevice;
    f.from_acd(taking_fixture::preparation());
    f.from_acd(taking_fixture::hand_over());
    f.wait_for_stream();
    EXPECT_NE(f.all_events().find("<LC>STRING_DECICE_NOTFOUND</LC>"), std::string::npos);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.state_requests(1), 0u);
}

}  // namespace
