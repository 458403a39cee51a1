// Each role decodes what it is sent and answers with its own server's class, from its own address.

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/route_select_messages.h"
#include "service/protocol/switchover_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/transmit_messages.h"
#include "sim_test_support.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>

namespace {

using namespace platform_sim;
using namespace sim_test;
using namespace quorvex;

// Checks the simulated servers from the agent's side: a request goes to one role, and the test
// looks at the class, type, fields and sender of what comes back. The Roles fixture opens a
// platform with one known agent and an agent_link that collects the arrivals; sim->get() gives
// both the address to send to and the values to compare with. Most tests build messages from the
// protocol classes, while one sends handwritten bytes. Since agent_link keeps its arrivals until
// clear(), tests that send several requests clear it or use a fresh link before expecting the same
// kind of answer again.
struct answer_case {
    const char* to;
    std::function<std::shared_ptr<SIPCCMessage>()> request;
    // Each expected answer: class, type and the role it must come from.
    std::vector<std::tuple<int32_t, int32_t, const char*>> answers;
};

// Gives a factory rather than a message, so that the request is built when its case runs, with its
// fields at their defaults.
template <class T>
std::function<std::shared_ptr<SIPCCMessage>()> plain()
{
    return [] { return std::make_shared<T>(); };
}

// The three values match test_agent(), the one agent the fixture's platform knows; a change there
// must be repeated here.
std::shared_ptr<SIPCCMessage> good_login()
{
    auto login = std::make_shared<SIPCCMsg_Client_UserLogin>();
    login->corpInfo = "acme";
    login->userName = "7001";
    login->token = "s3cret";
    return login;
}

// Signs the agent in at the ACD role, which is a separate step from the login that good_login()
// asks of the login role.
std::shared_ptr<SIPCCMessage> acd_login()
{
    auto login = std::make_shared<SIPCCMsg_Client_AgentLogin>();
    login->agentID = "7001";
    return login;
}

// The same request serves for different states: 3 in the table of answers, 10 in the dialling
// test.
std::shared_ptr<SIPCCMessage> query_state(int32_t state)
{
    auto query = std::make_shared<SIPCCMsg_Client_AgentQueryState>();
    query->agentID = "7001";
    query->agentState = state;
    return query;
}

// GoogleTest builds a new fixture for each test, so sessions and kept messages do not carry over
// from one test to another.
class Roles : public ::testing::Test {
protected:
    // open_platform() chooses the address prefix itself and throws when it finds no free block,
    // which fails the test before its body runs.
    Roles()
    {
        platform_config config;
        config.agents.push_back(test_agent());
        sim = open_platform(config);
    }

    // Declared before the link, so the link is destroyed first and the platform outlives it.
    std::unique_ptr<platform_sim::platform> sim;
    agent_link agent;
};

TEST_F(Roles, EachRoleAnswersWithItsServersClassFromItsOwnAddress)
{
    // The cases run in this order on one platform, so what a role remembers from one request is
    // still there for the next. The agent's sign-in comes before the other requests to the ACD. A
    // case may list several answers, and from another role than the one asked: a call made through
    // user_state is answered with (12,71) by that role and with (2,93) by the ACD.
    const std::vector<answer_case> cases = {
        {roles::redirect, plain<SIPCCMsg_Redirect_SearchPlatform>(), {{19, 198, roles::redirect}}},
        {roles::redirect_alt, plain<SIPCCMsg_Redirect_SearchPlatform>(), {{19, 198, roles::redirect_alt}}},
        {roles::redirect, plain<SIPCCMsg_Redirect_GetService>(), {{19, 792, roles::redirect}}},
        {roles::login, good_login, {{0, 15, roles::login}}},
        {roles::login, plain<SIPCCMsg_Client_NotifyAgentLogin>(), {{0, 469, roles::login}}},
        {roles::login, plain<SIPCCMsg_Client_GetParkReasons>(), {{0, 379, roles::login}}},
        {roles::login, plain<SIPCCMsg_Client_QueryIncrementFunc>(), {{0, 421, roles::login}}},
        {roles::login, plain<SIPCCMsg_Client_NotifyAgentLogin2>(), {{0, 837, roles::login}}},
        {roles::register_server, plain<SIPCCMsg_OneKeySwitch_GetService>(), {{47, 673, roles::register_server}}},
        {roles::register_server, plain<SIPCCMsg_OneKeySwitch_GetHeartBeat>(), {{47, 552, roles::register_server}}},
        {roles::heart_beat, plain<SIPCCMsg_OneKeySwitch_ClientHeartBeat>(), {{47, 534, roles::heart_beat}}},
        {roles::acd, acd_login, {{2, 25, roles::acd}}},
        {roles::acd, plain<SIPCCMsg_HeartBeat>(), {{10, 185, roles::acd}}},
        {roles::acd, [] { return query_state(3); }, {{2, 63, roles::acd}}},
        {roles::acd, plain<SIPCCMsg_Client_GetCallingQueueInfo>(), {{2, 62, roles::acd}}},
        {roles::acd, plain<SIPCCMsg_Client_AgentHangupCall>(), {{2, 34, roles::acd}}},
        {roles::acd, plain<SIPCCMsg_Client_AgentMakeCall>(), {{2, 88, roles::acd}, {2, 61, roles::acd}, {2, 32, roles::acd}}},
        {roles::acd, plain<SIPCCMsg_Client_AgentAnswerCall>(), {{2, 32, roles::acd}}},
        {roles::acd, plain<SIPCCMsg_Client_MediaRequest>(), {{2, 40, roles::acd}}},
        {roles::acd, plain<SIPCCMsg_Gateway_IsAgentLogin>(), {{2, 298, roles::acd}}},
        {roles::user_state, plain<SIPCCMsg_Client_AgentAnswerCall>(), {{12, 91, roles::user_state}}},
        {roles::user_state, plain<SIPCCMsg_Client_AgentHangupCall>(), {{12, 90, roles::user_state}}},
        // Asked of the user-state server, answered by it and by the ACD.
        {roles::user_state, plain<SIPCCMsg_Client_AgentMakeCall>(), {{12, 71, roles::user_state}, {2, 93, roles::acd}}},
        {roles::user_state, plain<SIPCCMsg_Client_AgentMakeCall2>(), {{2, 32, roles::acd}, {7, 396, roles::acd}}},
        {roles::user_state, plain<SIPCCMsg_Client_ConferenceStart>(), {{2, 702, roles::acd}}},
        {roles::user_state, plain<SIPCCMsg_Client_AgentHoldCall>(), {{12, 112, roles::user_state}}},
        {roles::gateway_manager, plain<SIPCCMsg_Client_QueryGW>(), {{16, 148, roles::gateway_manager}}},
        {roles::gateway_manager, plain<SIPCCMsg_Client_WebPSTNDial>(), {{16, 485, roles::gateway_manager}}},
        {roles::area_code, plain<SIPCCMsg_AreaQuery>(), {{40, 492, roles::area_code}}},
        {roles::data_center, plain<SIPCCMsg_Client_CheckAndCountForDail>(), {{7, 867, roles::data_center}}},
        {roles::data_center, plain<SIPCCMsg_PhoneSearch_ExtNoInfo>(), {{24, 261, roles::data_center}}},
        {roles::transmit_relay, plain<SIPCCMsg_Trans_TransmitRequest>(), {{11, 58, roles::transmit_relay}}},
        {roles::data_trans, plain<SIPCCMsg_DataTrans_StartTrans>(), {{27, 342, roles::data_trans}}},
        {roles::record, plain<SIPCCMsg_Record_AgentRecordQueryPort>(), {{42, 503, roles::record}}},
        {roles::route_select, plain<SIPCCMsg_RouteSelect_RouteSelect>(), {{59, 811, roles::route_select}}},
        {roles::route_select, plain<SIPCCMsg_RouteSelect_RouteRequest>(), {{59, 813, roles::route_select}}},
        {roles::peer_agent, plain<SIPCCMsg_Client_AgentTestNet>(), {{7, 156, roles::peer_agent}, {7, 157, roles::peer_agent}}},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(std::string(c.to) + " " + std::to_string(c.answers.size()));
        // wait_for() also matches messages that came earlier. Without the clear, the (2,32) that
        // ends the AgentMakeCall case would satisfy the AgentAnswerCall case after it.
        agent.clear();
        const std::shared_ptr<SIPCCMessage> request = c.request();
        agent.send(sim->get(c.to), request);
        // The answers may arrive in any order, as each wait searches everything that has come
        // since the clear.
        for (const auto& [msg_class, msg_type, from] : c.answers) {
            SCOPED_TRACE(describe(msg_class, msg_type));
            const std::optional<arrival> got = agent.wait_for(msg_class, msg_type);
            ASSERT_TRUE(got);
            EXPECT_TRUE(got->message) << "the answer decodes as its class";
            // Both addresses are in the same stored form and compare directly. The arrival's port
            // is in network order and the role's in host order, so only the port is converted.
            EXPECT_EQ(got->ip, sim->get(from).ip());
            EXPECT_EQ(ntohs(got->port), sim->get(from).port());
        }
        // The role kept what it was sent, decoded as the class it is.
        const std::vector<received_message> kept = sim->get(c.to).received({request->msgClass, request->msgType});
        // back() on an empty vector is undefined, so this check must stop the test first.
        ASSERT_FALSE(kept.empty());
        ASSERT_TRUE(kept.back().message);
        const SIPCCMessage& kept_message = *kept.back().message;
        const SIPCCMessage& sent_message = *request;
        // Applied to references of a polymorphic class, typeid gives the class of the actual
        // object. This catches a request that was decoded as some other message with the same
        // class and type numbers.
        EXPECT_EQ(typeid(kept_message), typeid(sent_message));
    }
}

// The cause tells the two refusals apart: 密码错误 means a wrong password, 坐席账号不存在 an agent account
// that does not exist. An unknown corp or agent gets the second one even with a password that is
// right for 7001.
TEST_F(Roles, LoginRecordRefusesWrongPasswordsAndUnknownAgents)
{
    struct login_case {
        const char* corp;
        const char* agent;
        const char* password;
        const char* cause;  // null: accepted
    };
    // The accepted login comes first, so the refusals after it also show that an earlier success
    // from the same link does not let a wrong password through.
    const std::vector<login_case> cases = {
        {"acme", "7001", "s3cret", nullptr},
        {"acme", "7001", "wrong", "密码错误"},
        {"acme", "7001", "", "密码错误"},
        {"acme", "9999", "s3cret", "坐席账号不存在"},
        {"other", "7001", "s3cret", "坐席账号不存在"},
    };
    for (const login_case& c : cases) {
        SCOPED_TRACE(std::string(c.corp) + "/" + c.agent + "/" + c.password);
        agent.clear();
        auto login = std::make_shared<SIPCCMsg_Client_UserLogin>();
        login->corpInfo = c.corp;
        login->userName = c.agent;
        login->token = c.password;
        agent.send(sim->get(roles::login), login);
        // Counts messages of every kind since the clear, so a success and a failure that arrived
        // together would fail the size check.
        const std::vector<arrival> got = agent.wait(1);
        ASSERT_EQ(got.size(), 1u);
        if (c.cause) {
            // The pointer form of dynamic_cast gives null for another class or an undecoded
            // message, so the test fails with a clear line where the reference form would throw.
            const auto* failed = dynamic_cast<SIPCCMsg_Login_UserLoginFailed*>(got[0].message.get());
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->failedCause, c.cause);
        } else {
            EXPECT_TRUE(dynamic_cast<SIPCCMsg_Login_UserLoginSucc*>(got[0].message.get()));
        }
    }
}

// The login replies point the service at this simulator's roles, so that it talks to them alone.
TEST_F(Roles, LoginRepliesNameTheSimulatedServers)
{
    agent.send(sim->get(roles::login), good_login());
    const std::optional<arrival> succ_arrival = agent.wait_for(0, 15);
    ASSERT_TRUE(succ_arrival);
    const auto& succ = dynamic_cast<SIPCCMsg_Login_UserLoginSucc&>(*succ_arrival->message);
    EXPECT_EQ(succ.acdServerIP, sim->get(roles::acd).ip());
    EXPECT_EQ(succ.uStateServerIP, sim->get(roles::user_state).ip());
    EXPECT_EQ(succ.gwMgrServerIP, sim->get(roles::gateway_manager).ip());
    EXPECT_EQ(succ.textChatServerIP, sim->get(roles::text_chat).ip());
    EXPECT_EQ(succ.dataCenterServerIP, sim->get(roles::data_center).ip());
    EXPECT_EQ(succ.RegisterServerA_Ip, sim->get(roles::register_server).ip());
    // Ports inside the reply are in network order, like those of the transport, and need
    // converting before they are compared with port().
    EXPECT_EQ(ntohs(succ.RegisterServerA_Port), sim->get(roles::register_server).port());
    // Built from the test agent's corp "acme" and department "Sales", with the separators around
    // them.
    EXPECT_EQ(succ.departmentInfo, "acme%^#Sales|");
    // The agent's number comes back here, not the nick name "Ann" that the test agent also has.
    EXPECT_EQ(succ.agentName_Return, "7001");
    // The part before the bar in the agent's skill group "5|Billing".
    EXPECT_EQ(succ.SkillGroupID, "5");
    EXPECT_EQ(succ.transSererIp, 0u) << "the data-trans relay is named only when the scenario asks";

    agent.send(sim->get(roles::register_server), std::make_shared<SIPCCMsg_OneKeySwitch_GetService>());
    const std::optional<arrival> services_arrival = agent.wait_for(47, 673);
    ASSERT_TRUE(services_arrival);
    // The service reads each address as the decimal value of its stored word, each port as stored.
    const std::string& text = dynamic_cast<SIPCCMsg_OneKeySwitch_GetServiceConf&>(*services_arrival->message).serviceInfoList;
    Json::Value root;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, nullptr));
    // Maps the type numbers in the list to the roles whose address and port the entries must
    // carry.
    const std::map<int32_t, const char*> kinds = {
        {3, roles::user_state}, {4, roles::gateway_manager}, {15, roles::area_code}, {11, roles::data_center}};
    // Together with the lookup below, this fails on an additional entry as well as on a type that
    // the map does not know.
    ASSERT_EQ(root["ServiceInfo"].size(), kinds.size());
    for (const Json::Value& s : root["ServiceInfo"]) {
        const int32_t type = s["type"].asInt();
        SCOPED_TRACE(type);
        // Must come before kinds.at(), which throws for an unknown type.
        ASSERT_TRUE(kinds.count(type));
        EXPECT_EQ(s["ip"].asString(), std::to_string(sim->get(kinds.at(type)).ip()));
        // Port 8000 is 0x1F40; swapped on a little-endian machine it becomes 0x401F, and the entry
        // reads 16415.
        EXPECT_EQ(s["port"].asUInt(), htons(sim->get(kinds.at(type)).port()));
        EXPECT_GT(s["id"].asInt(), 0);
    }
}

// Uses TEST instead of the fixture because it needs a platform with two agents. They differ in
// number, park reasons and data_trans, so a reply built from the other agent's settings shows up.
TEST(RolesPerAgent, LoginRepliesFollowEachAgentsOwnSettings)
{
    platform_config config;
    agent_record plain_agent = test_agent();
    agent_record relayed = test_agent();
    relayed.agent = "7002";
    relayed.login.park_reasons = "4,Training";
    relayed.login.data_trans = true;
    // The list takes copies, which leaves the two local records usable as the expected values
    // below.
    config.agents = {plain_agent, relayed};
    const std::unique_ptr<platform_sim::platform> sim = open_platform(config);

    for (const agent_record* agent : {&plain_agent, &relayed}) {
        SCOPED_TRACE(agent->agent);
        // A link for each agent keeps the first one's replies out of the second one's waits. The
        // park reasons request below is sent with no field filled in, so it must come from the
        // link that logged in.
        agent_link link;
        auto login = std::make_shared<SIPCCMsg_Client_UserLogin>();
        login->corpInfo = agent->corp;
        login->userName = agent->agent;
        login->token = agent->password;
        link.send(sim->get(roles::login), login);
        const std::optional<arrival> succ = link.wait_for(0, 15);
        ASSERT_TRUE(succ);
        const auto& reply = dynamic_cast<SIPCCMsg_Login_UserLoginSucc&>(*succ->message);
        // Without data_trans the address and the port are both expected to be 0, the sign that no
        // relay is named.
        EXPECT_EQ(reply.transSererIp, agent->login.data_trans ? sim->get(roles::data_trans).ip() : 0u);
        EXPECT_EQ(ntohs(reply.transServerPort), agent->login.data_trans ? sim->get(roles::data_trans).port() : 0);

        link.send(sim->get(roles::login), std::make_shared<SIPCCMsg_Client_GetParkReasons>());
        const std::optional<arrival> reasons = link.wait_for(0, 379);
        ASSERT_TRUE(reasons);
        EXPECT_EQ(dynamic_cast<SIPCCMsg_Login_GetParkReasonsConf&>(*reasons->message).parkReasons,
                  agent->login.park_reasons);
    }
}

// The sign-in is awaited before the query, so the session exists when the state arrives. State 10
// must come back in the answer together with a call id, and the same two values must stand in the
// session.
TEST_F(Roles, StateAnswersCarryTheStateAndACallIdWhileDialling)
{
    agent.send(sim->get(roles::acd), acd_login());
    ASSERT_TRUE(agent.wait_for(2, 25));
    agent.clear();
    agent.send(sim->get(roles::acd), query_state(10));
    const std::optional<arrival> got = agent.wait_for(2, 63);
    ASSERT_TRUE(got);
    const auto& conf = dynamic_cast<SIPCCMsg_ACD_AgentQueryStateConf&>(*got->message);
    EXPECT_EQ(conf.agentState, 10);
    EXPECT_TRUE(conf.bQuerySucess);
    // additionalInfo is optional: value_or() makes a missing field fail in the same way as an
    // empty one.
    EXPECT_FALSE(conf.additionalInfo.value_or("").empty());
    EXPECT_EQ(sim->session("7001")->call_id, conf.additionalInfo);
    EXPECT_EQ(sim->session("7001")->state, 10);
}

// Bytes written out by hand from the message tables: a request the service would send and the
// answer the service expects, both checked byte for byte.
TEST_F(Roles, HandBuiltSearchPlatformGetsTheHandCheckedAnswer)
{
    // The length is given because the text holds zero bytes: 8 for class and type, 1 for the empty
    // managerID, 5 for "acme", 5 for "7001" and 2 for the empty texts make 21. The pieces must
    // stay separate literals: written as one, "\x00acme" would take the a and c as further hex
    // digits.
    const std::string request("\x13\x00\x00\x00\xc5\x00\x00\x00"  // class 19, type 197
                              "\x00"                              // managerID ""
                              "acme\x00"                          // corpName
                              "7001\x00"                          // agentID
                              "\x00\x00",                         // extraText1, extraText2
                              21);
    agent.send_raw(sim->get(roles::redirect), request);
    const std::optional<arrival> got = agent.wait_for(19, 198);
    ASSERT_TRUE(got);
    const std::string login = sim->get(roles::login).address();
    // 0xc6 is 198, low byte first. The explicit 8 keeps the zero bytes, at the first of which a
    // plain literal would end.
    std::string expected("\x13\x00\x00\x00\xc6\x00\x00\x00", 8);  // class 19, type 198
    expected += login + std::string(1, '\0');                     // platformIP
    expected += std::string(1, '\0');                             // extraText1
    EXPECT_EQ(std::string(got->bytes.begin(), got->bytes.end()), expected);

    const std::vector<received_message> kept = sim->get(roles::redirect).received({19, 197});
    // The platform is new for this test, so the one request sent is the one message kept.
    ASSERT_EQ(kept.size(), 1u);
    const auto* search = kept[0].as<SIPCCMsg_Redirect_SearchPlatform>();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->corpName, "acme");
    EXPECT_EQ(search->agentID, "7001");
}

TEST_F(Roles, AcdHeartBeatAnswerIsTheTwelveByteResponse)
{
    // A heart beat as the service sends it: sender "7001", then its fixed fields and no records.
    agent.send(sim->get(roles::acd), [] {
        auto beat = std::make_shared<SIPCCMsg_HeartBeat>();
        beat->theSender = "7001";
        return beat;
    }());
    const std::optional<arrival> got = agent.wait_for(10, 185);
    ASSERT_TRUE(got);
    // 0x0a is class 10 and 0xb9 is type 185, each in four bytes with the low byte first; four zero
    // bytes follow and make twelve.
    EXPECT_EQ(std::string(got->bytes.begin(), got->bytes.end()),
              std::string("\x0a\x00\x00\x00\xb9\x00\x00\x00\x00\x00\x00\x00", 12));
}

}  // namespace
