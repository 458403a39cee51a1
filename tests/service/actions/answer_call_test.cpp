#include "call_fixture.h"

#include "service/foundation/folders.h"
#include "service/foundation/public/log_capture.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/transmit_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

// The gateway call from delivery to talking: what each server receives, in order, what the control
// is told, and where the voice goes.
TEST(AnswerCall, GatewayCallAnsweredByCommand)
{
    call_fixture f;
    ASSERT_TRUE(f.from_acd(gateway_call()));
    f.ring();
    ASSERT_EQ(f.agent->agent_state, 2);
    EXPECT_EQ(kinds(f.ustate.inbox.wait(1)), (std::vector<kind>{{7, 64}}));
    // The call's gateway is what a later dial, transfer notice, conference and listen-in name.
    EXPECT_EQ(f.agent->configuration->lastCallUserAudioIp, inet_addr("127.0.9.1"));

    ASSERT_TRUE(f.control_call(dispidActionOffHook));
    ASSERT_TRUE(f.control_call(dispidActionOffHook));  // a second off-hook while ringing sends nothing
    const auto at_ustate = f.ustate.inbox.wait_exactly(2);
    ASSERT_EQ(kinds(at_ustate), (std::vector<kind>{{7, 64}, {7, 9}}));
    const auto answer = decode<SIPCCMsg_Client_AgentAnswerCall>(at_ustate[1]);
    EXPECT_EQ(answer.callId, "call-1");
    EXPECT_EQ(answer.agentID, "agent1");
    EXPECT_EQ(answer.theOtherParty, "13800001111");

    ASSERT_TRUE(f.from_ustate(SIPCCMsg_UState_CallEstablished()));
    const auto at_acd = f.acd.inbox.wait(1);
    ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 66}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(at_acd[0]).agentState, 4);

    ASSERT_TRUE(f.state_reply(4));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);  // finished
    EXPECT_EQ(kinds(f.text_chat.inbox.wait(1)), (std::vector<kind>{{7, 176}}));

    ASSERT_EQ(f.calls->streams.size(), 1u);
    const auto& stream = *f.calls->streams[0];
    EXPECT_EQ(stream.param.remote_ip, inet_addr("127.0.9.1"));  // the probe got no answer: the public address
    EXPECT_EQ(stream.param.remote_port, htons(30004));          // "udp/rtp": the RTP port
    EXPECT_EQ(std::string(stream.param.cod.name), "G711");
    EXPECT_EQ(stream.opened_modes, (std::vector<int>{kModeHeld, kModeTalking}));
    EXPECT_EQ(f.agent->get_active_call()->get_audio_stream().get(), f.calls->streams[0].get());

    const std::vector<std::string> events = f.events();
    const std::vector<std::string> expected = {
        "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_AGENTSTATERINGING</LC>\" | 0",
        "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_CALLER</LC>：13800001111  "
        "<LC>STRING_CALLEE</LC>：800\" | 0",
        "event 18 eventidOnUserLoginInfo: 5 | \"g1|sales\"",
        "event 6 eventidOnCallDelivered: \"call-1\" | \"13800001111\" | \"800\" | \"\"",
        "event 5 eventidOnClientStateChange: 2",
        "event 5 eventidOnClientStateChange: 4",
        "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_CONNECT_SUCC</LC>\" | 0",
    };
    ASSERT_GE(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i].substr(0, expected[i].size()), expected[i]) << i;
}

// The agent-id prompt plays into an answered gateway call only when the platform's login notice asks
// for it on incoming calls.
TEST(AnswerCall, AgentIdPromptOnlyWhenTheLoginAskedForIt)
{
    const struct {
        uint8_t call_in;
        std::vector<std::string> prompts;
    } cases[] = {{0, {}}, {1, {"agent1.wav"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call_in));
        call_fixture f;
        f.agent->configuration->notifyAgentLoginConf.bProcedure_CallIn = c.call_in;
        ASSERT_TRUE(f.from_acd(gateway_call()));
        f.ring();
        ASSERT_TRUE(f.control_call(dispidActionOffHook));
        ASSERT_TRUE(f.from_ustate(SIPCCMsg_UState_CallEstablished()));
        ASSERT_TRUE(f.state_reply(4));
        ASSERT_EQ(f.calls->streams.size(), 1u);
        EXPECT_EQ(f.calls->streams[0]->opened_modes, (std::vector<int>{kModeHeld, kModeTalking}));
        EXPECT_EQ(f.calls->streams[0]->prompts, c.prompts);
    }
}

// AutoOffhook answers after 2000 ms; an off-hook before then cancels the timer, so one answer goes.
TEST(AnswerCall, AutomaticAnswer)
{
    for (bool desktop_first : {false, true}) {
        call_fixture f;
        std::filesystem::create_directories(get_config_dir());
        std::ofstream(get_config_dir() + "/Config.ini") << "[OutDialMode]\nAutoOffhook=1\n";
        ASSERT_TRUE(f.from_acd(gateway_call()));
        f.ring();
        f.ustate.inbox.wait(1);
        if (desktop_first) {
            f.timers.advance(1999);
            f.control_call(dispidActionOffHook);
        }
        f.timers.advance(answer_call::kAutoAnswerMs);
        EXPECT_EQ(kinds(f.ustate.inbox.wait_exactly(2)), (std::vector<kind>{{7, 64}, {7, 9}})) << desktop_first;
    }
}

TEST(AnswerCall, TollKindElevenRefusesTheCall)
{
    call_fixture f;
    f.agent->configuration->loginSucc.extraValue3 = 11;
    ASSERT_TRUE(f.from_acd(gateway_call()));
    EXPECT_EQ(f.events()[0], "event 18 eventidOnUserLoginInfo: 26 | \"\"");
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
    EXPECT_TRUE(f.ustate.inbox.wait(1, 200ms).empty());
}

// A delivered call names where the microphone goes, so only the ACD of this login may deliver one.
TEST(AnswerCall, DeliveryFromAnotherSenderIsDropped)
{
    call_fixture f;
    log_capture log;
    EXPECT_TRUE(f.from(gateway_call(), f.ustate.ip(), f.ustate.port()));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_NE(log.lines().find("delivered call not from the ACD dropped"), std::string::npos);
}

// A stream that cannot find its device: the notice, then failed as the one outcome, and the agent's
// follow-up hangs up.
TEST(AnswerCall, StreamErrorReportsFailedOnce)
{
    call_fixture f;
    log_capture log;
    f.calls->stream_init = kInitNoDevice;
    ASSERT_TRUE(f.from_acd(gateway_call()));
    f.ring();
    f.control_call(dispidActionOffHook);
    f.from_ustate(SIPCCMsg_UState_CallEstablished());
    f.state_reply(4);
    const std::string lines = log.lines();
    EXPECT_NE(f.all_events().find("<LC>STRING_DECICE_NOTFOUND</LC>"), std::string::npos);
    EXPECT_NE(lines.find("answer call action failed"), std::string::npos);
    EXPECT_EQ(lines.find("answer call action finished"), std::string::npos);
    EXPECT_EQ(lines.find("second outcome"), std::string::npos);
    ASSERT_NE(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_current_action()->name(), "clear call action");
}

// A peer agent's call over the LAN path: the test is answered with the stream's port, the peer's
// port report sets the destination, and a report from an address the ACD did not announce keeps
// the announced one.
TEST(AnswerCall, AgentCallerLanPath)
{
    for (bool from_elsewhere : {false, true}) {
        call_fixture f;
        log_capture log;
        session_test::server_peer peer;
        SIPCCMsg_ACD_CallDelivered d = agent_call();
        d.lanIP = peer.ip();
        ASSERT_TRUE(f.from_acd(d));
        f.ring();
        SIPCCMsg_Client_AgentTestNet test;
        test.OppName = "agent2";
        ASSERT_TRUE(f.from(test, peer.ip(), peer.port()));
        EXPECT_EQ(kinds(peer.inbox.wait(2)), (std::vector<kind>{{7, 156}, {7, 157}}));
        const auto port_report = decode<SIPCCMsg_Client_LanPortApprize>(peer.inbox.wait(2)[1]);
        EXPECT_EQ(ntohs(port_report.lanAudioPort), recording_stream::kLocalPort);

        SIPCCMsg_Client_LanPortApprize apprize;
        apprize.lanAudioPort = htons(41000);
        const uint32_t sender = from_elsewhere ? inet_addr("127.0.9.99") : peer.ip();
        ASSERT_TRUE(f.from(apprize, sender, peer.port()));
        f.control_call(dispidActionOffHook);
        f.from_acd(SIPCCMsg_ACD_CallEstablished());
        const auto at_acd = f.acd.inbox.wait(3);  // received, answer, state request
        ASSERT_EQ(kinds(at_acd), (std::vector<kind>{{7, 64}, {7, 9}, {7, 66}}));
        EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(at_acd[2]).agentState, 5);
        f.state_reply(5);
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        ASSERT_EQ(f.calls->streams.size(), 1u);
        EXPECT_EQ(f.calls->streams[0]->param.remote_ip, peer.ip());
        EXPECT_EQ(f.calls->streams[0]->param.remote_port, htons(41000));
        EXPECT_EQ(log.lines().find("not the announced") != std::string::npos, from_elsewhere);
    }
}

// A peer that tests the network before the gateway probe ends and the codec is chosen gets its
// answer only then, and the direct stream carries the offered codec, not the fallback.
TEST(AnswerCall, EarlyNetworkTestWaitsForTheCodec)
{
    call_fixture f;
    session_test::server_peer peer;
    SIPCCMsg_ACD_CallDelivered d = agent_call();
    d.lanIP = peer.ip();
    ASSERT_TRUE(f.from_acd(d));
    SIPCCMsg_Client_AgentTestNet test;
    test.OppName = "agent2";
    ASSERT_TRUE(f.from(test, peer.ip(), peer.port()));
    ASSERT_TRUE(f.from(test, peer.ip(), peer.port()));  // repeated while waiting: still one stream
    EXPECT_TRUE(f.calls->streams.empty());
    EXPECT_TRUE(peer.inbox.wait(1, 200ms).empty());

    f.ring();
    EXPECT_EQ(kinds(peer.inbox.wait_exactly(2)), (std::vector<kind>{{7, 156}, {7, 157}}));
    ASSERT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(f.calls->streams[0]->param.cod.name, "G711");
}

// After the ACD asks for relayed media the peer's LAN test is ignored and the voice goes through the
// transmit relay the ACD named.
TEST(AnswerCall, AgentCallerRelayAfterMediaRequest)
{
    call_fixture f;
    session_test::server_peer relay;
    ASSERT_TRUE(f.from_acd(agent_call()));
    f.ring();
    SIPCCMsg_ACD_MediaRequest media;
    media.transmitServerIP = relay.ip();
    media.transmitServerPort = relay.port();
    ASSERT_TRUE(f.from_acd(media));
    const auto at_relay = relay.inbox.wait(1);
    ASSERT_EQ(kinds(at_relay), (std::vector<kind>{{11, 57}}));
    EXPECT_EQ(decode<SIPCCMsg_Trans_TransmitRequest>(at_relay[0]).callID, "call-2");

    SIPCCMsg_Client_AgentTestNet test;
    ASSERT_TRUE(f.from(test, agent_call().lanIP, htons(5000)));  // ignored: no answer, no stream

    SIPCCMsg_Trans_TransmitRequestConf granted;
    granted.audioPort = htons(42000);
    ASSERT_TRUE(f.from(granted, relay.ip(), relay.port()));
    f.control_call(dispidActionOffHook);
    f.from_acd(SIPCCMsg_ACD_CallEstablished());
    f.state_reply(5);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    ASSERT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(f.calls->streams[0]->param.remote_ip, relay.ip());
    EXPECT_EQ(f.calls->streams[0]->param.remote_port, htons(42000));

    // The relay channel ends with the call record.
    f.agent->reset_call();
    EXPECT_EQ(kinds(relay.inbox.wait(2)), (std::vector<kind>{{11, 57}, {11, 59}}));
}

// A gateway call with a data-trans relay: the relay is asked first and the voice goes to the relay's
// address and the port it grants.
TEST(AnswerCall, GatewayCallThroughTheDataTransRelay)
{
    call_fixture f;
    session_test::server_peer relay;
    f.agent->configuration->loginSucc.transSererIp = relay.ip();
    f.agent->configuration->loginSucc.transServerPort = relay.port();
    ASSERT_TRUE(f.from_acd(gateway_call()));
    f.ring();
    EXPECT_EQ(kinds(relay.inbox.wait(1)), (std::vector<kind>{{27, 341}}));
    SIPCCMsg_DataTrans_StartTransConf granted;
    granted.channelIndex = 3;
    granted.port = htons(43000);
    ASSERT_TRUE(f.from(granted, relay.ip(), relay.port()));
    f.control_call(dispidActionOffHook);
    f.from_ustate(SIPCCMsg_UState_CallEstablished());
    f.state_reply(4);
    ASSERT_EQ(f.calls->streams.size(), 1u);
    EXPECT_EQ(f.calls->streams[0]->param.remote_ip, relay.ip());
    EXPECT_EQ(f.calls->streams[0]->param.remote_port, htons(43000));
}

}  // namespace
