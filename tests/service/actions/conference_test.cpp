/*
 * Drives a conference through its life from the agent's side: hosting one from a held and an
 * active call, ending or leaving it, logging out while in it, and joining one another host
 * announces. The fixtures build on each other, the first giving the agent two legs with recording
 * streams and the second taking it on to a running conference. Each test feeds server messages in
 * by sender address and then checks what the agent sent, its calls and streams, and its events.
 * Message lists per server accumulate over a test, so an index such as 1 means the second message
 * since the fixture began.
 */
#include "call_fixture.h"

#include "service/actions/clear_call_conference.h"
#include "service/actions/conference.h"
#include "service/foundation/public/log_capture.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"
#include "service/session/transaction.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

// The customer is the held leg and the second party the active one; start requests and
// confirmations name them in that order.
constexpr const char* kCustomer = "13800001111";
constexpr const char* kSecond = "13900002222";
// Host byte order, as the confirmation carries it; the stream parameter is compared after htons.
constexpr uint16_t kMixerPort = 31000;

// The agent's own connection comes first and the outside party second, and both carry the call id
// as their key. Checks on connections[1] rely on this order.
std::shared_ptr<local_call> outside_call(const char* id, const char* remote)
{
    auto call = std::make_shared<local_call>();
    call->call_id = id;
    call->local = "agent1";
    call->remote = remote;
    call->call_type = PSTN_CALL;
    connection me;
    me.call_key = id;
    me.party_id = "agent1";
    me.device.type = CallParty_Agent;
    connection them;
    them.call_key = id;
    them.party_id = remote;
    them.device.type = CallParty_VoiceGateWay;
    call->connections = {me, them};
    return call;
}

// The agent talks to a second outside party while the customer is held: both legs have a stream.
struct conference_fixture : call_fixture {
    // A peer whose address this fixture does not enter in the agent's configuration, used to send
    // messages with valid content from the wrong source.
    session_test::server_peer stranger;
    std::shared_ptr<local_call> held = outside_call("call-1", kCustomer);
    std::shared_ptr<local_call> active = outside_call("call-2", kSecond);
    // Kept here as well as in the calls, so a test can still compare pointers and read the opened
    // modes after a call has let go of its stream.
    std::shared_ptr<recording_stream> held_stream = std::make_shared<recording_stream>(stream_param());
    std::shared_ptr<recording_stream> active_stream = std::make_shared<recording_stream>(stream_param());

    // The two legs are put in place directly instead of being set up by messages, so the inboxes
    // hold no call setup traffic when a test starts counting.
    conference_fixture()
    {
        held->set_audio_stream(held_stream);
        active->set_audio_stream(active_stream);
        agent->set_active_call(active);
        agent->held_call = held;
        agent->agent_state = TalkUnderHold;
        // The mixer stream's remote address is expected to be this one; the confirmation supplies
        // just the port.
        agent->configuration->lastCallUserAudioIp = inet_addr("127.0.9.1");
    }

    // Counts messages from this agent's transport port, from the start of the test and not since
    // the last call, so n is a running total. On a time-out the result can be shorter than n,
    // which is why callers check the size or use at().
    std::vector<transport_test::received> sent_to(session_test::server_peer& p, size_t n,
                                                  std::chrono::milliseconds within = 5000ms)
    {
        return p.inbox.wait_from(transport_test::net_port(agent->transport->local_port()), n, within);
    }
    std::vector<transport_test::received> exactly_to(session_test::server_peer& p, size_t n)
    {
        // First waits for the expected messages, then leaves 300 ms for a surplus one and reads
        // again without waiting. With n = 1, a wrongly repeated request comes back as a second
        // element and the caller's comparison fails.
        sent_to(p, n);
        std::this_thread::sleep_for(300ms);
        return sent_to(p, n + 1, 0ms);
    }

    // The defaults match the fixture's two legs. Passing success 0 makes a refusal, and another
    // first number makes a confirmation that belongs to a different conference.
    SIPCCMsg_ACD_ConferenceStartConf started(uint8_t success = 1, const char* first = kCustomer)
    {
        SIPCCMsg_ACD_ConferenceStartConf m;
        m.firstName = "agent1";
        m.firstLineNo = first;
        m.thirdName = kSecond;
        m.conferenceType = 2;
        m.bSucc = success;
        m.ConferencePort = kMixerPort;
        // These two line names become the device names of the first and third connections in the
        // conference call, and a leave report names a member by one of them.
        m.thePartyLineNo = "line-a";
        m.theOtherPartyLineNo = "line-c";
        return m;
    }
    // Up to the user-state server's conference start.
    void to_conference_start()
    {
        // A failed ASSERT here returns from this helper alone, so the calling test or constructor
        // carries on.
        ASSERT_TRUE(control_call(dispidActionStartConference));
        // The state request must have gone out before its reply is fed in; the wait keeps that
        // order, and the messages themselves are not needed.
        sent_to(acd, 1);
        ASSERT_TRUE(state_reply(ConferencePreside));
        sent_to(ustate, 1);
    }
    // The legs, their streams and the agent's view as before the conference.
    void expect_legs_kept()
    {
        EXPECT_EQ(agent->get_active_call(), active);
        EXPECT_EQ(agent->get_held_call(), held);
        EXPECT_EQ(active->get_audio_stream(), active_stream);
        EXPECT_EQ(held->get_audio_stream(), held_stream);
        // Comparing pointers would miss a connection rewritten inside the same call object, so the
        // outside party's key is checked as well.
        EXPECT_EQ(active->connections[1].call_key, "call-2");
    }
};

// Start: state 15, the conference start with both legs' parties, the ACD's port; one stream to the
// gateway's mixer replaces both legs. The desktop's end then ends it for everyone.
TEST(Conference, StartThenEndForEveryone)
{
    conference_fixture f;
    ASSERT_TRUE(f.control_call(dispidActionStartConference));
    const auto host = f.sent_to(f.acd, 1);
    ASSERT_EQ(kinds(host), (std::vector<kind>{{7, 66}}));
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(host[0]).agentState, ConferencePreside);
    ASSERT_TRUE(f.state_reply(ConferencePreside));
    const auto start = f.sent_to(f.ustate, 1);
    ASSERT_EQ(kinds(start), (std::vector<kind>{{7, 690}}));
    const auto request = decode<SIPCCMsg_Client_ConferenceStart>(start[0]);
    EXPECT_EQ(request.conferenceType, 2);
    EXPECT_EQ(request.firstName, "agent1");
    // The held party goes in as first line and the active party as third name; swapping the legs
    // would show here.
    EXPECT_EQ(request.firstLineNo, kCustomer);
    EXPECT_EQ(request.thirdName, kSecond);

    ASSERT_TRUE(f.from_acd(f.started()));
    // The confirmation alone finishes the start action: no further reply or timer is needed.
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    ASSERT_EQ(f.calls->streams.size(), 1u);
    const auto& mixer = f.calls->streams[0];
    EXPECT_EQ(mixer->param.remote_ip, inet_addr("127.0.9.1"));
    EXPECT_EQ(mixer->param.remote_port, htons(kMixerPort));
    // One entry means the stream was opened a single time, straight into talking mode.
    EXPECT_EQ(mixer->opened_modes, std::vector<int>{kModeTalking});
    const std::shared_ptr<local_call> conf_call = f.agent->get_active_call();
    ASSERT_NE(conf_call, nullptr);
    EXPECT_EQ(conf_call->call_type, CONFERENCE_CALL);
    EXPECT_EQ(conf_call->get_audio_stream(), mixer);
    // The order is the agent's own line, the customer's number, then the other line name from the
    // confirmation. The third entry carries the held leg's key, call-1.
    ASSERT_EQ(conf_call->connections.size(), 3u);
    EXPECT_EQ(conf_call->connections[0].device.name, "line-a");
    EXPECT_EQ(conf_call->connections[1].device.name, kCustomer);
    EXPECT_EQ(conf_call->connections[2].device.name, "line-c");
    EXPECT_EQ(conf_call->connections[2].call_key, "call-1");
    EXPECT_EQ(call_int(*conf_call, conference::kConfMemCount), 3);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    // The test still owns the old held call, so it can see that the call gave up its stream and
    // was not merely dropped by the agent.
    EXPECT_EQ(f.held->get_audio_stream(), nullptr);
    EXPECT_NE(f.all_events().find("<LC>STRING_ENTER_3RD_TALK</LC>"), std::string::npos);

    ASSERT_TRUE(f.control_call(dispidActionEndConference));
    EXPECT_EQ(kinds(f.sent_to(f.text_chat, 1)), (std::vector<kind>{{7, 177}}));
    // Entry 0 is the 690 start request from earlier, so the end request is entry 1.
    EXPECT_EQ(kinds(f.sent_to(f.ustate, 2)).at(1), (kind{7, 693}));
    const auto end = f.sent_to(f.acd, 3);
    // The first 66 is the request for ConferencePreside made at the start; the end and then the
    // request for Waiting follow it.
    ASSERT_EQ(kinds(end), (std::vector<kind>{{7, 66}, {7, 693}, {7, 66}}));
    const auto ended = decode<SIPCCMsg_Client_ConferenceEnd>(end[1]);
    // The end names the host by the line from the confirmation, line-a, whereas the start request
    // used agent1.
    EXPECT_EQ(ended.firstName, "line-a");
    EXPECT_EQ(ended.firstLineNo, kCustomer);
    EXPECT_EQ(ended.thirdName, kSecond);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(end[2]).agentState, Waiting);
    ASSERT_TRUE(f.state_reply(Waiting));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
}

// A refused start and a stream that cannot open both take the agent back to TalkUnderHold with both
// legs as they were; the stream failure is reported failed as soon as the ACD confirms.
TEST(Conference, RefusedOrWithoutStreamKeepsBothLegs)
{
    {
        SCOPED_TRACE("the ACD refuses");
        conference_fixture f;
        f.to_conference_start();
        ASSERT_TRUE(f.from_acd(f.started(0)));
        EXPECT_NE(f.all_events().find("error:2306"), std::string::npos);
        // Entry 0 asked for ConferencePreside, so the way back to TalkUnderHold is entry 1. The
        // refusal itself does not finish the action; the ACD's state reply does.
        const auto back = f.sent_to(f.acd, 2);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(back[1]).agentState, TalkUnderHold);
        ASSERT_TRUE(f.state_reply(TalkUnderHold));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_TRUE(f.calls->streams.empty());
        f.expect_legs_kept();
    }
    {
        SCOPED_TRACE("no sound device for the conference stream");
        conference_fixture f;
        // Must be set before the confirmation arrives, since that is when the conference stream is
        // created.
        f.calls->stream_init = kInitNoDevice;
        f.to_conference_start();
        ASSERT_TRUE(f.from_acd(f.started()));
        EXPECT_NE(f.all_events().find("<LC>STRING_OPEN_DEVICE_FAIL</LC>"), std::string::npos);
        const auto back = f.sent_to(f.acd, 2);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(back[1]).agentState, TalkUnderHold);
        // Checked before the state reply as well as after it: the legs have to survive the failed
        // open itself, not be put back once the ACD answers.
        f.expect_legs_kept();
        ASSERT_TRUE(f.state_reply(TalkUnderHold));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->agent_state, TalkUnderHold);
        f.expect_legs_kept();
        // The talk goes on over the stream it already had, which is not opened a second time.
        EXPECT_TRUE(f.active_stream->opened_modes.empty());
    }
}

// A network that repeats, reorders and lies: a reply twice, late after a re-send, before its request,
// for another conference or from a server not asked leaves the legs, the action and the streams.
TEST(Conference, RepliesTwiceLateEarlyForeignOrMisdirectedChangeNothing)
{
    {
        SCOPED_TRACE("the conference confirmation before its request, then the state from the user-state server");
        conference_fixture f;
        ASSERT_TRUE(f.control_call(dispidActionStartConference));
        f.sent_to(f.acd, 1);
        // The action is still waiting for its state, so this confirmation has no effect although
        // its content is right. A true return therefore does not show that a message changed
        // anything; the checks below do.
        ASSERT_TRUE(f.from_acd(f.started()));
        SIPCCMsg_ACD_AgentQueryStateConf state;
        state.agentState = ConferencePreside;
        // The state is the one asked for, but the request went to the ACD, so the same answer from
        // the user-state server must not move the action on.
        ASSERT_TRUE(f.from_ustate(state));
        EXPECT_TRUE(f.sent_to(f.ustate, 1, 300ms).empty());
        EXPECT_TRUE(f.calls->streams.empty());
        EXPECT_NE(f.agent->get_current_action(), nullptr);
        f.expect_legs_kept();
    }
    {
        SCOPED_TRACE("the state twice, the second late after the request's re-send");
        conference_fixture f;
        ASSERT_TRUE(f.control_call(dispidActionStartConference));
        f.sent_to(f.acd, 1);
        // Moves the test clock one re-send interval on, so a second state request leaves and two
        // replies become plausible.
        f.timers.advance(transaction::kResendInterval);
        EXPECT_EQ(f.sent_to(f.acd, 2).size(), 2u);
        ASSERT_TRUE(f.state_reply(ConferencePreside));
        ASSERT_TRUE(f.state_reply(ConferencePreside));
        // The second reply finds the action past that step; were it taken again, a second 690
        // would appear here.
        EXPECT_EQ(kinds(f.exactly_to(f.ustate, 1)), (std::vector<kind>{{7, 690}}));
    }
    {
        SCOPED_TRACE("a confirmation of another conference, one from a stranger, then the right one twice");
        conference_fixture f;
        f.to_conference_start();
        // Only the first line number differs from the right confirmation, so this tests matching
        // by party, while the next message tests matching by sender.
        ASSERT_TRUE(f.from_acd(f.started(1, "13700000000")));
        ASSERT_TRUE(f.from(f.started(), f.stranger.ip(), f.stranger.port()));
        EXPECT_TRUE(f.calls->streams.empty());
        f.expect_legs_kept();
        ASSERT_TRUE(f.from_acd(f.started()));
        const std::shared_ptr<local_call> conf_call = f.agent->get_active_call();
        // The result is not asserted, because what counts is that no second stream is made and the
        // conference call stays the same object.
        f.from_acd(f.started());  // no action takes it now
        EXPECT_EQ(f.calls->streams.size(), 1u);
        EXPECT_EQ(f.agent->get_active_call(), conf_call);
    }
}

// The conference's own end and leave, and the ACD's reports: only from the ACD, only about a
// party of this conference.
struct hosting_fixture : conference_fixture {
    // Held by the fixture so a test can compare it with the agent's active call and read its
    // member count.
    std::shared_ptr<local_call> conf_call;

    // Brings the agent to a running conference. Each of the two servers then has one message, 690
    // at the user-state server and 66 at the ACD, so what a test causes starts at index 1.
    hosting_fixture()
    {
        to_conference_start();
        from_acd(started());
        conf_call = agent->get_active_call();
        sent_to(acd, 1);
    }
};

TEST(ClearConference, HostOnHookLeavesMemberReportsAndHostEnd)
{
    {
        SCOPED_TRACE("on-hook with three members leaves the conference");
        hosting_fixture f;
        ASSERT_TRUE(f.control_call(dispidActionOnHook));
        // Leaving sends kind 10 to both servers, unlike the desktop's end, which sends 693 and
        // closes the conference for everyone.
        EXPECT_EQ(kinds(f.sent_to(f.ustate, 2)).at(1), (kind{7, 10}));
        EXPECT_EQ(kinds(f.sent_to(f.acd, 2)).at(1), (kind{7, 10}));
    }
    {
        SCOPED_TRACE("a member leaves: named, two remain, finished; a stranger's report is dropped");
        hosting_fixture f;
        SIPCCMsg_ACD_UserLeaveConference left;
        left.leaveUserName = "line-c";
        ASSERT_TRUE(f.from(left, f.stranger.ip(), f.stranger.port()));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        // The same report is sent twice, first from the stranger: the count stays at 3, and drops
        // to 2 once the ACD sends it.
        EXPECT_EQ(call_int(*f.conf_call, conference::kConfMemCount), 3);
        ASSERT_TRUE(f.from_acd(left));
        EXPECT_EQ(call_int(*f.conf_call, conference::kConfMemCount), 2);
        EXPECT_NE(f.all_events().find("<LC>STRING_TALK_MEMBER</LC>[line-c]<LC>STRING_LEAVE_3RD_TALK</LC>"),
                  std::string::npos);
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
    }
    {
        SCOPED_TRACE("a member our record knows by another name, its texts empty: counted all the same");
        hosting_fixture f;
        // With empty texts no member can be matched by name, yet the count still goes from 3 to 2
        // and the event shows empty brackets.
        ASSERT_TRUE(f.from_acd(SIPCCMsg_ACD_UserLeaveConference()));
        EXPECT_EQ(call_int(*f.conf_call, conference::kConfMemCount), 2);
        EXPECT_NE(f.all_events().find("<LC>STRING_TALK_MEMBER</LC>[]<LC>STRING_LEAVE_3RD_TALK</LC>"),
                  std::string::npos);
    }
    {
        SCOPED_TRACE("the ACD ends the conference; a stranger's end is dropped");
        hosting_fixture f;
        SIPCCMsg_ACD_ConferenceEnd end;
        ASSERT_TRUE(f.from(end, f.stranger.ip(), f.stranger.port()));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        ASSERT_TRUE(f.from_acd(end));
        const auto state = f.sent_to(f.acd, 2);
        ASSERT_EQ(state.size(), 2u);
        EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(state[1]).agentState, Waiting);
        f.from_ustate(SIPCCMsg_ACD_AgentQueryStateConf{});  // wrong sender
        // The call is kept until the ACD itself confirms Waiting; dropping it on the misdirected
        // reply would fail here.
        EXPECT_EQ(f.agent->get_active_call(), f.conf_call);
        ASSERT_TRUE(f.state_reply(Waiting));
        EXPECT_EQ(f.agent->get_active_call(), nullptr);
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
    }
}

// A logout while hosting leaves the conference ("clear conference") before the logout notices; a
// forced logout leaves it through "clear conference call action" and ends the session when that
// action ends, here by its time-out since no release report comes.
TEST(ClearConference, LogoutAndForcedLogoutLeaveTheConference)
{
    {
        SCOPED_TRACE("logout");
        hosting_fixture f;
        log_capture log;
        ASSERT_TRUE(f.control_call(dispidActionLogout));
        // The full lists are compared to fix the order: the first entry dates from the start, then
        // comes the leave, and the logout notice is last.
        EXPECT_EQ(kinds(f.sent_to(f.acd, 3)), (std::vector<kind>{{7, 66}, {7, 10}, {7, 6}}));
        EXPECT_EQ(kinds(f.sent_to(f.ustate, 3)), (std::vector<kind>{{7, 690}, {7, 10}, {7, 81}}));
        EXPECT_NE(log.lines().find("clear conference created"), std::string::npos);
        EXPECT_EQ(f.agent->agent_state, NoLogin);
    }
    {
        SCOPED_TRACE("forced logout");
        hosting_fixture f;
        log_capture log;
        ASSERT_TRUE(f.from_acd(SIPCCMsg_ACD_ForceLogout()));
        EXPECT_EQ(kinds(f.sent_to(f.acd, 2)).at(1), (kind{7, 10}));
        EXPECT_EQ(kinds(f.sent_to(f.ustate, 2)).at(1), (kind{7, 10}));
        EXPECT_NE(log.lines().find("clear conference call action created"), std::string::npos);
        // The forced logout does not take effect at once; the agent keeps its hosting state while
        // the leave action is still waiting.
        EXPECT_EQ(f.agent->agent_state, ConferencePreside);
        f.timers.advance(32000);
        EXPECT_EQ(f.agent->agent_state, NoLogin);
        EXPECT_NE(f.all_events().find("error:3800"), std::string::npos);
        // Asking for ten messages makes the call wait out its 300 ms and return whatever came, so
        // a late logout notice would be counted too.
        const auto at_acd = kinds(f.sent_to(f.acd, 10, 300ms));
        EXPECT_EQ(std::count(at_acd.begin(), at_acd.end(), kind{7, 6}), 0);  // no logout notice when forced
    }
}

}  // namespace

namespace {

// An invitation from another host. Its first name becomes the first connection's party, the other
// line name becomes the third connection's device, and the "c" entry of the audio description
// selects the stream's codec.
SIPCCMsg_ACD_ConferenceStart announcement()
{
    SIPCCMsg_ACD_ConferenceStart m;
    m.firstName = "host1";
    m.firstLineNo = kCustomer;
    m.ConferencePort = kMixerPort;
    m.thePartyLineNo = "line-h";
    m.theOtherPartyLineNo = "line-me";
    m.audioStreamDescription.Add("p", "udp/rtp");
    m.audioStreamDescription.Add("c", "G711");
    return m;
}

// Invited by a host: one stream to the gateway's mixer replaces the active call, then ConferenceJoin;
// taken only from the ACD, and a confirmation twice or from elsewhere changes nothing.
TEST(JoinConference, JoinsFromTheActiveCall)
{
    conference_fixture f;
    // The fixture starts with two legs; joining is tested from a plain talk, so the held one goes
    // and the state is set to match.
    f.agent->drop_held_call();
    f.agent->agent_state = Talking;
    ASSERT_TRUE(f.from(announcement(), f.stranger.ip(), f.stranger.port()));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    ASSERT_TRUE(f.from_acd(announcement()));
    ASSERT_EQ(f.calls->streams.size(), 1u);
    const auto& mixer = f.calls->streams[0];
    EXPECT_EQ(mixer->param.remote_ip, inet_addr("127.0.9.1"));
    EXPECT_EQ(mixer->param.remote_port, htons(kMixerPort));
    EXPECT_EQ(std::string(mixer->param.cod.name), "G711");
    EXPECT_EQ(mixer->opened_modes, std::vector<int>{kModeTalking});
    const std::shared_ptr<local_call> joined = f.agent->get_active_call();
    ASSERT_EQ(joined->connections.size(), 3u);
    // The joined call keeps the id of the call it replaces, although its connections are now those
    // of the conference.
    EXPECT_EQ(joined->call_id, "call-2");
    EXPECT_EQ(joined->connections[0].party_id, "host1");
    EXPECT_EQ(joined->connections[2].device.name, "line-me");
    const auto state = f.sent_to(f.acd, 1);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(state.at(0)).agentState, ConferenceJoin);
    SIPCCMsg_ACD_AgentQueryStateConf joined_state;
    joined_state.agentState = ConferenceJoin;
    // Right state, wrong server: the action must still be waiting afterwards, and the ACD's own
    // reply then finishes it.
    f.from_ustate(joined_state);
    EXPECT_NE(f.agent->get_current_action(), nullptr);
    ASSERT_TRUE(f.state_reply(ConferenceJoin));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.agent->agent_state, ConferenceJoin);
}

// Nothing to join from, or a stream that cannot open: failed at once, the agent told, the active call
// as it was and nothing asked of the ACD.
TEST(JoinConference, WithoutCallOrStreamFails)
{
    // Case 0 has no active call, case 1 has one without a stream, and case 2 has both but the new
    // stream fails to initialise.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        conference_fixture f;
        if (c == 0) f.agent->reset_call();
        if (c == 1) f.active->set_audio_stream(nullptr);
        if (c == 2) f.calls->stream_init = kInitNoDevice;
        // Read after the case's setup, so case 0 is compared with what the reset left and not with
        // the fixture's call.
        const std::shared_ptr<local_call> before = f.agent->get_active_call();
        ASSERT_TRUE(f.from_acd(announcement()));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->get_active_call(), before);
        EXPECT_TRUE(f.sent_to(f.acd, 1, 300ms).empty());
        // A call without a stream is reported just like a missing call; the device message is for
        // a failed open.
        EXPECT_NE(f.all_events().find(c == 2 ? "<LC>STRING_OPEN_DEVICE_FAIL</LC>" : "no call to join"),
                  std::string::npos);
    }
}

}  // namespace
