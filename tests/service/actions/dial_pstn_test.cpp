/*
 * Runs the outbound customer dial, by gateway line and by bound phone, against simulated servers
 * on loopback, and checks the requests each server gets, the events the agent is told and the
 * state left behind. The fixture's stage helpers build on one another: each waits for the request
 * to reach its server before it feeds in the reply, because a reply that comes too soon is dropped
 * and the dial would stall. Messages cross sockets in real time while the dial's timeouts move by
 * timers.advance, so tests mix short sleeps with explicit clock steps. Most cases then repeat,
 * misdirect or reorder one reply and check that message counts and call data stay the same. The
 * last tests check the number rules on a dial object that is never started, and the bound phone's
 * shorter exchange.
 */
#include "call_fixture.h"

#include "service/actions/dial_pstn_with_binding_phone.h"
#include "service/session/call_kinds.h"

#include "service/protocol/call_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "tools/platform_sim/sim_messages.h"

#include <gtest/gtest.h>
#include <json/value.h>

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using kind = std::pair<int32_t, int32_t>;

// gateway_answer echoes this number as newPhoneNo, so the tests can expect it unchanged both in
// the gateway query and in AgentMakeCall.
constexpr const char* kCustomer = "13900001111";

// An agent that may dial: gateway manager and data center on loopback, a gateway at 127.0.9.1.
struct dial_fixture : call_fixture {
    session_test::server_peer gateway_manager;
    session_test::server_peer data_center;
    // No configuration entry names this peer, so whatever comes from it stands for a sender the
    // agent did not ask.
    session_test::server_peer stranger;

    dial_fixture()
    {
        conf& c = *agent->configuration;
        c.loginSucc.gwMgrServerIP = gateway_manager.ip();
        c.serverPorts[conf::kGatewayManagerPort] = gateway_manager.port();
        c.loginSucc.dataCenterServerIP = data_center.ip();
        c.serverPorts[conf::kDataCenterPort] = data_center.port();
        // The ampersand has to come out as %26 in the dial-check URL; RefusalsTellTheAgentAndStop
        // compares the whole URL.
        c.loginSucc.managerID = "m&1";
        // The tick clock stands still, so time measured by it does not depend on how long a test
        // really sleeps.
        agent->tick_ms = [] { return 100000u; };
    }

    // Sends the command as the local control link would: no transport, loopback as the sender and
    // the agent's own control port. A true result says that the command was taken, not that a call
    // follows, since refused numbers return true as well.
    bool dial(const std::string& number)
    {
        link_frame_writer w(Class_FuncCall, dispidActionCallPstn, "ActionCallPstn");
        w.put_text(number);
        return agent->dispatch(nullptr, Class_FuncCall, dispidActionCallPstn, w.data(), w.size(),
                               htonl(INADDR_LOOPBACK), agent->control_port);
    }
    bool from_gateway_manager(const SIPCCMessage& m) { return from(m, gateway_manager.ip(), gateway_manager.port()); }

    // The registry holds a weak reference, so this is null once the action is gone. A caller that
    // keeps the result keeps the action alive past its end.
    std::shared_ptr<dial_pstn> action() const { return calls->dialling.lock(); }

    // What reached a server from this agent (a port may still get another test's re-sends): once n
    // messages are in, and after a quiet while in which any further one would show.
    std::vector<transport_test::received> sent_to(session_test::server_peer& p, size_t n,
                                                  std::chrono::milliseconds within = 5000ms)
    {
        // Nothing is drained from the inbox, so n counts from the start of the fixture: the second
        // ACD request is awaited with 2 and read at index 1.
        return p.inbox.wait_from(transport_test::net_port(agent->transport->local_port()), n, within);
    }
    // Waits for the n expected messages, gives an extra one 300 ms to arrive, then asks for n + 1
    // without waiting. A result of size n means that no extra came, so callers compare the size
    // with n.
    std::vector<transport_test::received> exactly_to(session_test::server_peer& p, size_t n)
    {
        sent_to(p, n);
        std::this_thread::sleep_for(300ms);
        return sent_to(p, n + 1, 0ms);
    }

    // The dial up to the user-state server's AgentMakeCall for the call "call-9".
    void to_make_call()
    {
        // An ASSERT that fails in these stage helpers returns from the helper alone; the calling
        // test carries on with the dial at an earlier stage, so the first failure reported is the
        // one to read.
        ASSERT_TRUE(dial(kCustomer));
        sent_to(acd, 1);
        ASSERT_TRUE(state_reply(6));
        sent_to(gateway_manager, 1);
        ASSERT_TRUE(from_gateway_manager(gateway_answer()));
        sent_to(acd, 2);
        SIPCCMsg_ACD_AgentQueryStateConf dialling;
        dialling.agentState = 10;
        // This id becomes the active call's call_id and the callID of AgentMakeCall, which is how
        // later checks tell this call from another.
        dialling.additionalInfo = "call-9";
        dialling.callTransID = "trans-9";
        ASSERT_TRUE(from_acd(dialling));
        sent_to(ustate, 1);
    }
    // Then the ACD names the gateway line and the user-state server gets AgentMakeCall2.
    void to_make_call2()
    {
        to_make_call();
        ASSERT_TRUE(from_acd(line_reply("call-9")));
        // Two, because AgentMakeCall from the previous stage is still counted.
        sent_to(ustate, 2);
    }
    // Then the line is established, the probe ends and the stream opens.
    void to_ringing()
    {
        to_make_call2();
        ASSERT_TRUE(from_acd(established("line-1")));
        // Both clocks are needed here: the real sleep gives the probe time to finish, and the
        // clock step fires the poll that picks up its result. The loop stops at the first stream
        // and gives up after 200 rounds, about one second of sleeping.
        for (int i = 0; i < 200 && calls->streams.empty(); ++i) {
            std::this_thread::sleep_for(5ms);
            timers.advance(dial_pstn::kProbePollMs);
        }
        ASSERT_EQ(calls->streams.size(), 1u);
    }

    // The accepting form of the answer. The refusal used further down leaves these fields unset
    // and fills failedCause instead.
    static SIPCCMsg_Gateway_QueryGWConf gateway_answer()
    {
        SIPCCMsg_Gateway_QueryGWConf conf;
        conf.comSymbol = "GW1";
        conf.gwName = "GW1";
        conf.gwAreaCode = "010";
        conf.newPhoneNo = kCustomer;
        return conf;
    }
    // call_id travels as invokeID, which the dial copies into AgentMakeCall2. Addresses and port
    // are in network byte order, as the stream's parameters expect them.
    static SIPCCMsg_ACD_CallUserConf line_reply(const std::string& call_id)
    {
        SIPCCMsg_ACD_CallUserConf reply;
        reply.bCallFailed = 0;
        reply.invokeID = call_id;
        // The ACD's later messages carry this name as userLineNo, and one that names another line
        // is ignored.
        reply.userName = "line-1";
        reply.audioIP = inet_addr("127.0.9.1");
        reply.audioPort = htons(30000);
        reply.lanIP = inet_addr("127.0.9.2");
        return reply;
    }
    // Reports the gateway line as up, which leads to the stream; the callee has not answered yet.
    // The codec named here is the one the stream is expected to use.
    static SIPCCMsg_ACD_CallEstablished established(const std::string& line)
    {
        SIPCCMsg_ACD_CallEstablished e;
        e.userLineNo = line;
        e.mediaInfo.Add("p", "udp/rtp");
        e.mediaInfo.Add("c", "G711");
        return e;
    }
    // Reports the callee's own answer. This message, not the line's establishment above, makes the
    // dial ask for state 4.
    static SIPCCMsg_ACD_CallEstablished_Real answered(const std::string& line)
    {
        SIPCCMsg_ACD_CallEstablished_Real a;
        a.userLineNo = line;
        return a;
    }
};

// The whole dial: each server gets its request in order, the stream goes to the gateway's public
// address, the callee's answer asks for state 4 and the dial finishes with event 17.
TEST(DialPstn, MainPathToTalking)
{
    dial_fixture f;
    f.agent->configuration->loginSucc.checkCallerIDFL = 1;  // the data center counts caller numbers
    // This dial sends the data center no caller-number query, so the granted number is put in
    // place by hand. It comes back as callerNum in the final result.
    f.agent->configuration->grantedCallerNumber = "01000000001";
    f.to_ringing();
    // The two state queries are the one for state 6 and the one for state 10; the request for
    // state 4 must wait for the callee's answer.
    EXPECT_EQ(kinds(f.sent_to(f.acd, 2)), (std::vector<kind>{{7, 66}, {7, 66}}));
    const auto query_gw = decode<SIPCCMsg_Client_QueryGW>(f.sent_to(f.gateway_manager, 1)[0]);
    EXPECT_EQ(query_gw.calledNo, kCustomer);
    EXPECT_EQ(query_gw.sPhoneNum, kCustomer);
    const auto at_ustate = f.sent_to(f.ustate, 2);
    ASSERT_EQ(kinds(at_ustate), (std::vector<kind>{{7, 68}, {7, 240}}));
    const auto make_call = decode<SIPCCMsg_Client_AgentMakeCall>(at_ustate[0]);
    EXPECT_EQ(make_call.calledNum.value_or(""), kCustomer);
    EXPECT_EQ(make_call.callID.value_or(""), "call-9");
    EXPECT_EQ(make_call.comSymbol, "GW1");
    const auto make_call2 = decode<SIPCCMsg_Client_AgentMakeCall2>(at_ustate[1]);
    EXPECT_EQ(make_call2.targetPosition.value_or(""), "line-1");
    EXPECT_EQ(make_call2.invokeID, "call-9");
    EXPECT_FALSE(make_call2.mediaInfo.Empty());

    const auto& stream = *f.calls->streams[0];
    EXPECT_EQ(stream.param.remote_ip, inet_addr("127.0.9.1"));
    EXPECT_EQ(stream.param.remote_port, htons(30000));
    EXPECT_EQ(std::string(stream.param.cod.name), "G711");
    // The stream is already open in talking mode at this point, before the callee's answer below,
    // and it is opened one time.
    EXPECT_EQ(stream.opened_modes, (std::vector<int>{kModeTalking}));
    EXPECT_EQ(kinds(f.sent_to(f.text_chat, 1)), (std::vector<kind>{{7, 176}}));

    ASSERT_TRUE(f.from_acd(f.answered("line-1")));
    const auto states = f.sent_to(f.acd, 3);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(states[2]).agentState, 4);
    ASSERT_TRUE(f.state_reply(4));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    // The call's remote party is the gateway line, not the customer's number.
    EXPECT_EQ(f.agent->get_active_call()->remote, "line-1");
    const std::string events = f.all_events();
    EXPECT_NE(events.find("event 19 eventidOnAgentOutdialConf: \"call-9\""), std::string::npos) << events;
    EXPECT_NE(events.find("<LC>STRING_CONNECT_SUCC</LC>"), std::string::npos) << events;
    EXPECT_NE(events.find("event 17 eventidOnPreOutDialEnd: \"\""), std::string::npos) << events;
    // The ended dial reports its result to the data center, after its transaction stopped.
    const auto at_center = f.sent_to(f.data_center, 1);
    ASSERT_EQ(kinds(at_center), (std::vector<kind>{{7, 868}}));
    const auto result = decode<SIPCCMsg_Client_DailResult>(at_center[0]);
    EXPECT_EQ(result.callerNum, "01000000001");
    EXPECT_EQ(result.isEstablished, 1);
}

// A network that repeats, reorders and lies: a reply twice, late after a re-send, early, for another
// call or from a server not asked changes nothing.
TEST(DialPstn, RepliesTwiceLateEarlyForeignOrMisdirectedChangeNothing)
{
    {
        SCOPED_TRACE("a gateway answer before its query, and one from a stranger");
        dial_fixture f;
        ASSERT_TRUE(f.dial(kCustomer));
        f.sent_to(f.acd, 1);
        // Dispatch accepts the early answer but the dial does not keep it: after the query goes
        // out, the same answer has to come again before the dial moves on.
        ASSERT_TRUE(f.from_gateway_manager(f.gateway_answer()));
        ASSERT_TRUE(f.state_reply(6));
        f.sent_to(f.gateway_manager, 1);
        ASSERT_TRUE(f.from(f.gateway_answer(), f.stranger.ip(), f.stranger.port()));
        // The single message is the state-6 query, so neither the early answer nor the stranger's
        // has advanced the dial.
        EXPECT_EQ(f.exactly_to(f.acd, 1).size(), 1u);  // no state-10 query yet
        ASSERT_TRUE(f.from_gateway_manager(f.gateway_answer()));
        EXPECT_EQ(f.sent_to(f.acd, 2).size(), 2u);
    }
    {
        SCOPED_TRACE("the dialling state twice");
        dial_fixture f;
        f.to_make_call();
        SIPCCMsg_ACD_AgentQueryStateConf again;
        again.agentState = 10;
        // A different id makes a wrongly accepted repeat visible twice over: as a second
        // AgentMakeCall and as a changed call_id.
        again.additionalInfo = "call-10";
        ASSERT_TRUE(f.from_acd(again));
        EXPECT_EQ(f.exactly_to(f.ustate, 1).size(), 1u);
        EXPECT_EQ(f.agent->get_active_call()->call_id, "call-9");
    }
    {
        SCOPED_TRACE("the line before the call is asked for, from the user-state server, then twice");
        dial_fixture f;
        ASSERT_TRUE(f.dial(kCustomer));
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.from_acd(f.line_reply("call-9")));  // early: no call yet
        ASSERT_TRUE(f.state_reply(6));
        f.sent_to(f.gateway_manager, 1);
        ASSERT_TRUE(f.from_gateway_manager(f.gateway_answer()));
        f.sent_to(f.acd, 2);
        SIPCCMsg_ACD_AgentQueryStateConf dialling;
        dialling.agentState = 10;
        dialling.additionalInfo = "call-9";
        ASSERT_TRUE(f.from_acd(dialling));
        // The content is right but the sender is not: the line must come from the ACD, so the
        // user-state server still holds just AgentMakeCall.
        ASSERT_TRUE(f.from_ustate(f.line_reply("call-9")));
        EXPECT_EQ(f.exactly_to(f.ustate, 1).size(), 1u);
        ASSERT_TRUE(f.from_acd(f.line_reply("platform-7")));  // the ACD's own id: still the first reply
        SIPCCMsg_ACD_CallUserConf late = f.line_reply("call-9");
        late.audioIP = inet_addr("127.0.9.7");
        ASSERT_TRUE(f.from_acd(late));
        EXPECT_EQ(kinds(f.exactly_to(f.ustate, 2)), (std::vector<kind>{{7, 68}, {7, 240}}));
        EXPECT_EQ(f.agent->configuration->lastCallUserAudioIp, inet_addr("127.0.9.1"));
    }
    {
        SCOPED_TRACE("the dialling state late, after its query timed out");
        dial_fixture f;
        ASSERT_TRUE(f.dial(kCustomer));
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.state_reply(6));
        f.sent_to(f.gateway_manager, 1);
        ASSERT_TRUE(f.from_gateway_manager(f.gateway_answer()));
        f.sent_to(f.acd, 2);
        f.timers.advance(transaction::kResendInterval);  // an unanswered query ends the dial
        EXPECT_NE(f.all_events().find("event 17 eventidOnPreOutDialEnd"), std::string::npos);
        SIPCCMsg_ACD_AgentQueryStateConf dialling;
        dialling.agentState = 10;
        dialling.additionalInfo = "call-9";
        // The result is left unchecked because the dial has already ended; what matters is that no
        // AgentMakeCall follows.
        f.from_acd(dialling);
        EXPECT_TRUE(f.sent_to(f.ustate, 1, 300ms).empty());
    }
    {
        SCOPED_TRACE("the callee's answer for another line, from a stranger, then twice");
        dial_fixture f;
        f.to_ringing();
        ASSERT_TRUE(f.from_acd(f.answered("line-2")));
        // Right line, wrong sender; the message before it had the right sender and the wrong line.
        // Each check is thus tried by itself.
        ASSERT_TRUE(f.from(f.answered("line-1"), f.stranger.ip(), f.stranger.port()));
        ASSERT_TRUE(f.from_acd(f.established("line-1")));  // a repeated establishment opens nothing more
        EXPECT_EQ(f.exactly_to(f.acd, 2).size(), 2u);
        EXPECT_EQ(f.calls->streams.size(), 1u);
        ASSERT_TRUE(f.from_acd(f.answered("line-1")));
        ASSERT_TRUE(f.from_acd(f.answered("line-1")));
        // Three in all: states 6 and 10 from the set-up and one request for state 4, although the
        // answer came twice.
        EXPECT_EQ(f.exactly_to(f.acd, 3).size(), 3u);
        ASSERT_TRUE(f.state_reply(4));
        f.state_reply(4);  // after the outcome: the action is gone, no second outcome
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.calls->streams[0]->opened_modes.size(), 1u);
    }
}

// The ACD's reply in its shortest form (it ends after lanIP: no invokeID) connects the dial, and
// the next dial names that gateway line in its AgentMakeCall.
TEST(DialPstn, ShortestCallUserReplyConnects)
{
    dial_fixture f;
    f.to_make_call();
    const std::string bytes = platform_sim::shortest_form(f.line_reply("call-9"));
    SIPCCMsg_ACD_CallUserConf shortest;
    // Parsing the bytes here first proves that the short form is readable and leaves invokeID
    // empty, so a failure further down belongs to the dial and not to the test data.
    ASSERT_TRUE(CIPCCMsgExchanger().Deserialize(bytes.data(), static_cast<int32_t>(bytes.size()), shortest));
    EXPECT_EQ(shortest.invokeID, "");
    // from_acd takes a message object, so the shortened bytes go to dispatch directly, with the
    // ACD's address and port as the sender.
    ASSERT_TRUE(f.agent->dispatch(f.agent->transport, Class_ACD, Type_ACD_CallUserConf, bytes.data(),
                                  static_cast<int32_t>(bytes.size()), f.acd.ip(), f.acd.port()));
    const auto at_ustate = f.sent_to(f.ustate, 2);
    ASSERT_EQ(kinds(at_ustate), (std::vector<kind>{{7, 68}, {7, 240}}));
    // The dial has the id call-9, yet this field is empty: AgentMakeCall2 takes invokeID from the
    // ACD's reply and not from the call.
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentMakeCall2>(at_ustate[1]).invokeID, "");
    EXPECT_EQ(f.agent->configuration->lastCallUserAudioIp, inet_addr("127.0.9.1"));
}

// Caller numbers are counted with the data center by the login's checkCallerIDFL alone (a signed
// byte): the byte after it says nothing, and -1 counts nothing.
TEST(DialPstn, CallerNumbersCountedByCheckCallerIdFlag)
{
    // The second row sets just the neighbouring byte. In the third, 0xFF is 255 unsigned and -1
    // signed, so a plain non-zero test would wrongly count it.
    const struct {
        uint8_t check;
        uint8_t unnamed;
        bool counted;
    } cases[] = {{1, 0, true}, {0, 1, false}, {0xFF, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.check});
        dial_fixture f;
        f.agent->configuration->loginSucc.checkCallerIDFL = c.check;
        f.agent->configuration->loginSucc.extraFlag1 = c.unnamed;
        Json::Value group;
        group["callerNumbersActive"] = "01000000001";
        group["dialingPercent"] = 1;
        f.agent->configuration->dialSetting.trunk_groups.append(group);
        f.agent->configuration->dialSetting.current_group = group;
        session_test::server_peer area;  // the caller-number step follows the area answer
        f.agent->configuration->serverAddresses[conf::kAreaCodeAddress] = area.ip();
        f.agent->configuration->serverPorts[conf::kAreaCodePort] = area.port();
        // With this flag and an area server set, the confirmed state 6 leads to the area server
        // first. In to_make_call, which sets neither, it leads straight to the gateway manager.
        f.agent->configuration->notifyAgentLoginConf.iHaveBlackList_Callout = 1;
        ASSERT_TRUE(f.dial(kCustomer));
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.state_reply(6));
        f.sent_to(area, 1);
        // A default-constructed answer is enough to move the dial to its next step.
        ASSERT_TRUE(f.from(SIPCCMsg_AreaAnswer(), area.ip(), area.port()));
        // The next request shows the branch taken: a counted dial asks the data center, an
        // uncounted one goes on to the gateway manager and leaves the data center alone.
        if (c.counted) {
            ASSERT_EQ(kinds(f.sent_to(f.data_center, 1)), (std::vector<kind>{{7, 866}}));
        } else {
            EXPECT_EQ(f.sent_to(f.gateway_manager, 1).size(), 1u);
            EXPECT_TRUE(f.sent_to(f.data_center, 1, 300ms).empty());
        }
    }
}

// A cancelled dial reports canceled once and sends nothing more, however long it waits.
TEST(DialPstn, CancelledDialSendsNothingMore)
{
    dial_fixture f;
    f.to_make_call();
    // This strong reference keeps the action alive while cancel_once ends it and the agent lets go
    // of it.
    const std::shared_ptr<dial_pstn> dial = f.action();
    ASSERT_TRUE(dial);
    dial->cancel_once(any(std::string("hang up")));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    // AgentMakeCall is still unanswered here, so a re-send timer left armed would fire within this
    // minute and show as a second message.
    f.timers.advance(60000);
    EXPECT_EQ(f.exactly_to(f.ustate, 1).size(), 1u);
    EXPECT_NE(f.all_events().find("event 17 eventidOnPreOutDialEnd: \"\""), std::string::npos);
}

// Refusals before the gateway: each tells the agent and sends nothing further; a failed dial stops
// re-sending too.
TEST(DialPstn, RefusalsTellTheAgentAndStop)
{
    {
        SCOPED_TRACE("the dial-check service fails: refused, not let through");
        dial_fixture f;
        f.agent->configuration->dialSetting.corp_check_dialing = true;
        f.agent->configuration->dialSetting.check_dialing_url = "http://127.0.0.1:1/check";
        // An empty code is also what dial_check_code gives for a reply it cannot use. The agent
        // sees it as "0" in event 18.
        f.calls->check_code = "";
        ASSERT_TRUE(f.dial(kCustomer));
        ASSERT_EQ(f.calls->check_urls.size(), 1u);
        EXPECT_EQ(f.calls->check_urls[0],
                  std::string("http://127.0.0.1:1/check?managerid=m%261&agentid=agent1&phonenumber=") + kCustomer);
        EXPECT_NE(f.all_events().find("event 18 eventidOnUserLoginInfo: 26 | \"0\""), std::string::npos);
        // The check comes before the first state query, so a refused dial leaves the ACD without
        // any request.
        EXPECT_TRUE(f.sent_to(f.acd, 1, 300ms).empty());
    }
    {
        SCOPED_TRACE("a number with a control character and a number on the forbidden list");
        // The tab makes the first number invalid. The second shows that the list lookup ignores
        // the t9: prefix, because the list holds plain 10086.
        for (const char* number : {"139\tx", "t9:10086"}) {
            dial_fixture f;
            f.agent->configuration->dialSetting.forbidden_numbers.insert("10086");
            ASSERT_TRUE(f.dial(number));
            EXPECT_TRUE(f.calls->check_urls.empty());
            EXPECT_TRUE(f.sent_to(f.gateway_manager, 1, 300ms).empty()) << number;
            EXPECT_NE(f.all_events().find("event 17 eventidOnPreOutDialEnd"), std::string::npos) << number;
        }
    }
    {
        SCOPED_TRACE("the gateway refuses: back to state 6, then failed, and nothing is re-sent");
        dial_fixture f;
        ASSERT_TRUE(f.dial(kCustomer));
        f.sent_to(f.acd, 1);
        ASSERT_TRUE(f.state_reply(6));
        f.sent_to(f.gateway_manager, 1);
        SIPCCMsg_Gateway_QueryGWConf refused;
        // The cause text says that the area code is invalid; the agent gets it as
        // STRING_AREACODE_ERROR after the general failure text.
        refused.failedCause = "区号无效";
        ASSERT_TRUE(f.from_gateway_manager(refused));
        const auto states = f.sent_to(f.acd, 2);
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(states[1]).agentState, 6);
        ASSERT_TRUE(f.state_reply(6));
        EXPECT_NE(f.all_events().find("<LC>STRING_CALL_FAIL</LC>:<LC>STRING_AREACODE_ERROR</LC>"), std::string::npos);
        // Either ending is accepted: the action is already released, or it still exists but has
        // reported its outcome.
        EXPECT_TRUE(f.action() == nullptr || f.action()->outcome_reported());
        f.timers.advance(30000);
        EXPECT_EQ(f.exactly_to(f.gateway_manager, 1).size(), 1u);
    }
}

// The number rules, as a table: what the area server, the gateway and the user-state server get.
TEST(DialPstn, NumberForms)
{
    EXPECT_TRUE(is_dial_number("13900001111"));
    EXPECT_TRUE(is_dial_number("t9:01012345678"));
    EXPECT_TRUE(is_dial_number(":1234"));
    EXPECT_TRUE(is_dial_number("*86#"));
    EXPECT_TRUE(is_dial_number("+86-10-87654321"));
    EXPECT_TRUE(is_dial_number(""));  // the gateway names an empty number
    // The embedded zero needs the explicit length 4; without it the string would end at "139", a
    // valid number. The last entry is refused for its length, since 65 digits are too many.
    for (const std::string& bad : {std::string("139\n0000"), std::string("139\x7f"), std::string("139\0", 4), std::string(65, '1')})
        EXPECT_FALSE(is_dial_number(bad)) << bad;

    // Just an integer "code" in a top-level object gives a result, as its decimal text. A quoted
    // or fractional value, an array, an empty body, a missing key and deep nesting all give the
    // empty string, which the dial treats as a refusal.
    for (const auto& [body, code] : std::vector<std::pair<std::string, std::string>>{
             {"{\"code\":5}", "5"}, {"{\"code\":-1}", "-1"}, {"{\"code\":\"5\"}", ""}, {"{\"code\":5.5}", ""},
             {"[5]", ""}, {"", ""}, {"{\"other\":1}", ""}, {std::string(100, '[') + std::string(100, ']'), ""}})
        EXPECT_EQ(dial_check_code(body), code) << body;

    // A mobile number gets a leading 0 when the two areas differ and loses it when they match. The
    // 0 goes behind a t9: prefix, and one already present is not doubled.
    EXPECT_EQ(dial_pstn::rewrite_mobile("13900001111", "021", "010"), "013900001111");
    EXPECT_EQ(dial_pstn::rewrite_mobile("t9:13900001111", "021", "010"), "t9:013900001111");
    EXPECT_EQ(dial_pstn::rewrite_mobile("013900001111", "010", "010"), "13900001111");
    EXPECT_EQ(dial_pstn::rewrite_mobile("013900001111", "021", "010"), "013900001111");

    struct real_case {
        const char* number;
        bool mobile;
        const char* head;
        const char* callee_area;
        const char* gw_area;
        const char* real;
    };
    // The mobile rows show that the leading 0 is added when there is no head and not doubled when
    // present, while head 9 gives 9 plus the bare number. A number with its own t8: prefix passes
    // unchanged, without head or area.
    const real_case cases[] = {
        {"12345678", false, "9", "021", "010", "902112345678"},  // head, area, number
        {"01012345678", false, "9", "010", "010", "912345678"},   // own area removed
        {"12345678", false, "010", "010", "021", "01012345678"},  // head equal to the area: once
        {"13900001111", true, "", "021", "010", "013900001111"},
        {"013900001111", true, "", "021", "010", "013900001111"},
        {"13900001111", true, "9", "021", "010", "913900001111"},
        {"t8:555", false, "9", "021", "010", "t8:555"},
    };
    for (const real_case& c : cases) {
        dial_fixture f;
        // The dial is built but not started, and the fields below are set by hand in place of the
        // servers' answers. It gets raw pointers into the fixture, so f must be declared first to
        // outlive it.
        dial_pstn d(f.agent.get(), f.agent.get(), f.agent->configuration.get(), "dial pstn action", nullptr, c.number);
        d.is_mobile = c.mobile;
        d.out_dial_head = c.head;
        d.callee_area_code = c.callee_area;
        d.gw_area_code = c.gw_area;
        EXPECT_EQ(d.make_real_number(), c.real) << c.number << " head " << c.head;
    }

    dial_fixture f;
    dial_pstn d(f.agent.get(), f.agent.get(), f.agent->configuration.get(), "dial pstn action", nullptr, "t9:555");
    d.out_dial_head = "";
    // The area query is the head, or NULL when it is empty, then a bar and the number. It drops
    // t9:, which the gateway form keeps, but the bare colon of ":555" stays.
    EXPECT_EQ(d.area_query_number(), "NULL|555");
    EXPECT_EQ(d.gateway_called_number(), "t9:555");
    d.number = ":555";
    EXPECT_EQ(d.area_query_number(), "NULL|:555");
    d.number = "555";
    d.out_dial_head = "9";
    // Both forms are worked out from the current fields at each call, so changing number and head
    // on the same object is enough: head 9 and 555 give 9|555 and 9555.
    EXPECT_EQ(d.area_query_number(), "9|555");
    EXPECT_EQ(d.gateway_called_number(), "9555");
}

// The bound phone's dial against a network that repeats and misdirects: one dial request, one
// state-4 query, and the outcome at the customer's establishment only.
TEST(DialPstnBoundPhone, RepeatsAndStrangersChangeNothing)
{
    dial_fixture f;
    // This login type selects the bound phone's dial. It has no state-6 step and no gateway query:
    // the reply with state 10 leads directly to the dial request at the gateway manager.
    f.agent->configuration->loginType = kLoginTypeBoundPhone;
    f.agent->configuration->loginSucc.agentPhoneNo = "01088887777";
    ASSERT_TRUE(f.dial(kCustomer));
    ASSERT_EQ(kinds(f.sent_to(f.acd, 1)), (std::vector<kind>{{7, 66}}));
    SIPCCMsg_ACD_AgentQueryStateConf dialling;
    dialling.agentState = 10;
    dialling.additionalInfo = "call-9";
    dialling.callTransID = "trans-9";
    ASSERT_TRUE(f.from(dialling, f.stranger.ip(), f.stranger.port()));
    EXPECT_TRUE(f.sent_to(f.gateway_manager, 1, 300ms).empty());
    ASSERT_TRUE(f.from_acd(dialling));
    ASSERT_TRUE(f.from_acd(dialling));
    // One request despite two valid replies: the repeated state 10 must not ring the agent's phone
    // and the customer a second time.
    const auto dials = f.exactly_to(f.gateway_manager, 1);
    ASSERT_EQ(dials.size(), 1u);
    const auto dial = decode<SIPCCMsg_Client_WebPSTNDial>(dials[0]);
    EXPECT_EQ(dial.userPhoneNo, kCustomer);
    EXPECT_EQ(dial.CallTransID, "trans-9");
    EXPECT_EQ(dial.agentPhoneNo, "01088887777");

    SIPCCMsg_ACD_CallEstablished phone;
    // The other party's number tells the two establishments apart: the agent's own phone leads to
    // the state-4 query, the customer's number ends the dial.
    phone.theOtherParty = "01088887777";
    ASSERT_TRUE(f.from(phone, f.stranger.ip(), f.stranger.port()));
    EXPECT_EQ(f.exactly_to(f.acd, 1).size(), 1u);
    ASSERT_TRUE(f.from_acd(phone));
    const auto states = f.sent_to(f.acd, 2);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(decode<SIPCCMsg_Client_AgentQueryState>(states[1]).agentState, 4);
    ASSERT_TRUE(f.state_reply(4));
    ASSERT_TRUE(f.state_reply(4));  // not awaited any more: nothing
    // State 4 does not finish this dial, unlike the one through the gateway line; the customer is
    // still to be connected.
    EXPECT_NE(f.agent->get_current_action(), nullptr);

    SIPCCMsg_ACD_CallEstablished customer;
    customer.theOtherParty = kCustomer;
    ASSERT_TRUE(f.from_acd(customer));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    ASSERT_NE(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_active_call()->call_type, WEB_PSTN_CALL);
    EXPECT_NE(f.all_events().find("event 17 eventidOnPreOutDialEnd: \"\""), std::string::npos);
}

}  // namespace
