/*
 * Runs complete logins against the simulated platform and checks the requests, the desktop's
 * events and the configuration they leave behind. A login goes from the redirect server to the
 * login server, on to a register server and then to the ACD, whose acceptance brings the agent
 * into its waiting state. Variations are set in the agent record before the fixture is built, or
 * in the settings and the servers' answers before the login call. The last tests need no platform:
 * they check, by tables, the functions that judge file names and translate error codes and
 * reasons.
 */
#include "service/foundation/ini_file.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/foundation/string_utils.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/agent_states.h"
#include "service/session/login.h"
#include "service/session/login_failures.h"
#include "service/session/login_info.h"
#include "service/session/login_flow_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace quorvex;
using namespace platform_sim;
using session_test::login_fixture;

// Reduces messages to their class and type in the order received, so that a whole conversation can
// be compared as one list.
std::vector<std::pair<int32_t, int32_t>> kinds(const std::vector<received_message>& messages)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const received_message& m : messages) out.emplace_back(m.msg_class, m.msg_type);
    return out;
}

// Returns the first message of one kind that a role received, as its own type. The result is a
// reference while the list it comes from is local, so the message is also put into a static list
// that lasts until the program ends. If none arrived, a failure is recorded and a default-built T
// is returned, so the caller can go on reading fields without a null check.
template <class T>
const T& first(login_fixture& f, const char* role, int32_t msg_class, int32_t msg_type)
{
    const std::vector<received_message> got = f.role(role).received({msg_class, msg_type});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_FALSE(got.empty());
    static T empty;
    const T* message = got.empty() ? nullptr : got.front().as<T>();
    static std::vector<std::shared_ptr<SIPCCMessage>> kept;  // keeps the returned message alive
    if (!got.empty()) kept.push_back(got.front().message);
    return message ? *message : empty;
}

TEST(LoginFlow, FullLoginWalksEveryServerInOrder)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    // The agent counts as logged in before its first heart beat has reached the ACD, and the heart
    // beat is read further down.
    ASSERT_TRUE(f.wait_count(roles::acd, Class_HeartBeat, Type_HeartBeat, 1));
    // Sent without waiting for an answer, so they may still be on their way.
    ASSERT_TRUE(f.wait_count(roles::login, 7, 494, 1));
    ASSERT_TRUE(f.wait_count(roles::register_server, 47, 671, 1));

    using kind = std::pair<int32_t, int32_t>;
    EXPECT_EQ(kinds(f.role(roles::redirect).received()), (std::vector<kind>{{19, 197}}));
    // The second redirect server is used only when the first stays silent.
    EXPECT_TRUE(f.role(roles::redirect_alt).received().empty());
    // Compared as a whole, so a missing, extra or swapped request to the login server fails.
    EXPECT_EQ(kinds(f.role(roles::login).received()),
              (std::vector<kind>{{7, 0}, {7, 468}, {7, 378}, {7, 420}, {7, 836}, {7, 494}}));
    const std::vector<kind> register_kinds = kinds(f.role(roles::register_server).received());
    // Only the first two requests are fixed; the size is asserted because they are read by index.
    ASSERT_GE(register_kinds.size(), 2u);
    EXPECT_EQ(register_kinds[0], kind(47, 672));
    EXPECT_EQ(register_kinds[1], kind(47, 671));
    const std::vector<kind> acd_kinds = kinds(f.role(roles::acd).received());
    ASSERT_FALSE(acd_kinds.empty());
    // Only the first message is fixed, since heart beats follow the sign-in.
    EXPECT_EQ(acd_kinds.front(), kind(7, 5));

    const auto& search = first<SIPCCMsg_Redirect_SearchPlatform>(f, roles::redirect, 19, 197);
    EXPECT_EQ(search.corpName, "acme");
    EXPECT_EQ(search.agentID, "7001");
    // Still empty in this first request; the notice sent after the login reply carries 100.
    EXPECT_EQ(search.managerID, "");
    const auto& user_login = first<SIPCCMsg_Client_UserLogin>(f, roles::login, 7, 0);
    EXPECT_EQ(user_login.corpInfo, "acme");
    EXPECT_EQ(user_login.userName, "7001");
    EXPECT_EQ(user_login.token, "s3cret");
    EXPECT_EQ(user_login.userType, 1);
    EXPECT_EQ(user_login.versionType, 5);
    EXPECT_EQ(user_login.bMultiGroup, 0);
    // The content changes with the clock, so only the length is checked.
    EXPECT_EQ(user_login.localtime.size(), 19u);
    const auto& notice = first<SIPCCMsg_Client_NotifyAgentLogin>(f, roles::login, 7, 468);
    EXPECT_EQ(notice.agentName, "7001");
    EXPECT_EQ(notice.managerID, "100");
    EXPECT_EQ(notice.corpName, "acme");
    EXPECT_EQ(notice.departmentName, "Sales");
    const auto& trunks = first<SIPCCMsg_Client_NotifyAgentLogin2>(f, roles::login, 7, 836);
    // Each key is sent even when it has no value. The keys stand in byte order, capitals first,
    // and the closing line break belongs to the text.
    EXPECT_EQ(trunks.requestJson,
              "{\"NoAnswerNotifyTime\":\"\",\"NoAnswerTimeout\":\"\",\"callerNo\":\"\",\"checkDialingUrl\":\"\","
              "\"corpCheckDialing\":\"\",\"globalForbiddenNumber\":\"\",\"sipTrunkIP\":\"\",\"sipTrunkPort\":\"\","
              "\"trunkGroups\":\"\",\"trunkProviderID\":\"\"}\n");
    const auto& sign_in = first<SIPCCMsg_Client_AgentLogin>(f, roles::acd, 7, 5);
    EXPECT_EQ(sign_in.agentID, "7001");
    // Corporation and department travel in one field, joined by the separator %^#.
    EXPECT_EQ(sign_in.theDepartment, "acme%^#Sales");
    EXPECT_EQ(ntohs(sign_in.lanMainSockPort), f.agent->transport->local_port());
    // The address depends on the machine that runs the test, so it only has to be set.
    EXPECT_NE(sign_in.lanIP, 0u);
    EXPECT_EQ(sign_in.HaveHBtoACD, 1);
    EXPECT_EQ(sign_in.iLoginSuccMode, 1);
    const auto& beat = first<SIPCCMsg_HeartBeat>(f, roles::acd, Class_HeartBeat, Type_HeartBeat);
    EXPECT_EQ(beat.sender(), "7001");

    // The complete event log of one login, in order. Because it is compared whole, a new event
    // anywhere in the login must be added here at its exact place.
    const std::vector<std::string> expected = {
        "event 18 eventidOnUserLoginInfo: 0 | \"<LC>STRING_PASSWORD_OK</LC>\"",
        "event 18 eventidOnUserLoginInfo: 1 | \"Sales\"",
        "event 18 eventidOnUserLoginInfo: 41 | \"0\"",
        "event 18 eventidOnUserLoginInfo: 50 | \"allowTXTCall=false,allowAudioCall=true,maxTXTDialogCount=5\"",
        "event 18 eventidOnUserLoginInfo: 13 | \"\"",
        "event 18 eventidOnUserLoginInfo: 42 | \"1\"",
        // The trunk list: the default group alone, all its numbers active.
        R"(event 25 eventidOnReceiveInfo: "{"name":"UpdateTrunksFromService","param":"{\"modified\":\"0\",)"
        R"(\"save\":\"0\",\"trunks\":[{\"calledphoneAreaCodeRegex\":\"\",\"callerNumbers\":\"01000000000\",)"
        R"(\"callerNumbersActive\":\"01000000000\",\"dialingPercent\":\"1\",\"gateWayName\":\"\",\"id\":\"0\",)"
        R"(\"sipTrunkIP\":\"\",\"sipTrunkPort\":\"0\",\"trunkAccessCode\":\"\",\"trunkGroupName\":\"\",)"
        R"(\"trunkProviderID\":\"\"}]}\n"}
")",
        "event 1 eventidOnLogin: 1 | 0",
        "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_AGENT</LC>[7001]<LC>STRING_LOGIN_SUCC</LC>\" | 0",
        "event 18 eventidOnUserLoginInfo: 43 | \"Sales|Ann\"",
        "event 17 eventidOnPreOutDialEnd: \"\"",
        "event 18 eventidOnUserLoginInfo: 46 | \"0\"",
        "event 2 eventidOnAgentLoginSucc: 1 | \"7001\" | 1",
        "event 5 eventidOnClientStateChange: 1",
        // the speech-script command server's token for the business pages, random for each login
        "event 25 eventidOnReceiveInfo: \"{\"name\":\"VoicePatterToken\",\"param\":\"<token>\"}\n\"",
        // the answer to the queue query that entering the waiting state sends
        "event 9 eventidOnQueueSize: 0",
    };
    // logged_in returns as soon as the state changes, while the answer to the queue query comes
    // later; without this wait the log could be read too early.
    ASSERT_TRUE(f.wait_event("event 9 eventidOnQueueSize: 0"));
    std::vector<std::string> events = f.events();
    // Only a token of exactly 32 lower-case hex digits is replaced; one of another form stays as
    // it is and fails the comparison.
    for (std::string& e : events)
        e = std::regex_replace(e, std::regex("\"VoicePatterToken\",\"param\":\"[0-9a-f]{32}\""),
                               "\"VoicePatterToken\",\"param\":\"<token>\"");
    EXPECT_EQ(events, expected);

    // What the servers' replies have put into the configuration. Ports are kept in network byte
    // order there, hence the conversions around them.
    const conf& c = *f.agent->configuration;
    EXPECT_EQ(c.serverAddresses[conf::kRedirectAddress], f.role(roles::redirect).ip());
    EXPECT_EQ(c.serverAddresses[conf::kLoginAddress], f.role(roles::login).ip());
    // The fixture set this address to 0, so the value can only have come from the login.
    EXPECT_EQ(c.loginSucc.acdServerIP, f.role(roles::acd).ip());
    EXPECT_EQ(c.registerServers, (std::vector<conf::register_server>{
                                     {f.role(roles::register_server).ip(), htons(f.role(roles::register_server).port())}}));
    EXPECT_EQ(c.corpName, "acme");
    EXPECT_EQ(c.departments, std::vector<std::string>{"Sales"});
    EXPECT_EQ(c.parkReasonMap, (std::map<int32_t, std::string>{{1, "Lunch"}, {2, "Meeting"}}));
    EXPECT_EQ(c.deptNickname, "Sales");
    EXPECT_EQ(c.agentRecServerIP, f.role(roles::record).ip());
    EXPECT_EQ(ntohs(static_cast<uint16_t>(c.notifyAgentLoginConf.agentRecServerPort)), f.role(roles::record).port());
    EXPECT_EQ(c.serverAddresses[conf::kMediaSideAddress], f.role(roles::transmit_relay).ip());
    EXPECT_EQ(ntohs(c.serverPorts[conf::kMediaSidePort]), f.role(roles::transmit_relay).port());
    EXPECT_EQ(c.loginSucc.uStateServerIP, f.role(roles::user_state).ip());
    EXPECT_EQ(c.serverAddresses[conf::kAreaCodeAddress], f.role(roles::area_code).ip());
    EXPECT_EQ(f.agent->agent_state, Waiting);
    EXPECT_TRUE(f.agent->logged_in.is_on());
    EXPECT_TRUE(f.agent->login_info->password.empty());  // only the login held it
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// Without a register server in the login reply the redirect server is asked for one first.
TEST(LoginFlow, EmptyRegisterListAsksTheRedirectServer)
{
    agent_record agent = sim_test::test_agent();
    // The platform is built from this record, so it must be changed before the fixture is
    // constructed.
    agent.login.register_in_login_reply = false;
    login_fixture f(agent);
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    const std::vector<received_message> asked = f.role(roles::redirect).received({19, 791});
    ASSERT_EQ(asked.size(), 1u);
    const auto* request = asked[0].as<SIPCCMsg_Redirect_GetService>();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->queryServiceList, "51");
    EXPECT_EQ(request->serviceType, 0);
    // rfind with position 0 tests for a prefix: the path has to begin with "test", and the rest is
    // left open.
    EXPECT_EQ(request->netPath.rfind("test", 0), 0u);
    // The detour through the redirect server must still lead to the register server, and to a
    // single request there.
    EXPECT_EQ(f.count(roles::register_server, 47, 672), 1u);
}

// With no TCP proxy in the settings and none in the notice, nothing changes and none is tried.
TEST(LoginFlow, NoTcpProxyConfigured)
{
    login_fixture f;
    f.write_config("[System]\nTCPProxyIP=\nTCPProxyPort=0\n");
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    EXPECT_FALSE(f.has_event("event 18 eventidOnUserLoginInfo: 12 | \"\""));
    EXPECT_FALSE(f.agent->transport->proxy_connected());
}

// A proxy that cannot be reached does not stop the login. Its address is the user's to keep when the
// user set it (TCPSelfDefine); otherwise a platform that names no proxy clears it.
TEST(LoginFlow, UnreachableTcpProxyIsKeptWhenTheUserSetIt)
{
    for (const bool user_defined : {true, false}) {
        SCOPED_TRACE(user_defined ? "user defined" : "from the platform");
        login_fixture f;
        // Nothing normally listens on port 1 of the loopback address, so the connection is refused
        // at once instead of waiting for a time-out.
        f.write_config(std::string("; proxy of the site\n[System]\nTCPSelfDefine=") + (user_defined ? "1" : "0") +
                       "\nTCPProxyIP=127.0.0.1\nTCPProxyPort=1\n");
        f.call_login();
        ASSERT_TRUE(f.logged_in());
        EXPECT_FALSE(f.agent->transport->proxy_connected());
        // Reads the settings back from the file, not from the agent, because the file is what the
        // next start will see. With TCPSelfDefine=1 address and port are unchanged; with 0 they
        // become empty and 0.
        quorvex::ini_file ini;
        EXPECT_EQ(ini.get_string("System", "TCPProxyIP"), user_defined ? "127.0.0.1" : "");
        EXPECT_EQ(ini.get_int("System", "TCPProxyPort"), user_defined ? 1 : 0);
    }
}

TEST(LoginFlow, RouteSelectorStartsOnlyWhenNamed)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named);
        agent_record agent = sim_test::test_agent();
        agent.login.route_select = named;
        login_fixture f(agent);
        f.call_login();
        ASSERT_TRUE(f.logged_in());
        // The selector exists after either login; only GetHoldSucc tells whether the platform
        // named one.
        ASSERT_NE(f.agent->route_selector, nullptr);
        EXPECT_EQ(f.agent->route_selector->GetHoldSucc(), named);
        // No loop is pumped between this call and the next check, so the logout must release the
        // selector before the call returns.
        f.call(dispidActionLogout);
        EXPECT_EQ(f.agent->route_selector, nullptr);  // released by the logout
    }
}

TEST(LoginFlow, TrunkSettingsInPages)
{
    agent_record agent = sim_test::test_agent();
    // Each page carries a part of the settings: the first has the time-out 30, the last the notify
    // time 10, and the desktop gets both in one event as "30|10". The groups of the first two
    // pages are put into one list, in page order.
    agent.login.trunk_pages = {
        "{\"callerNo\":\"1001;1002\",\"NoAnswerTimeout\":\"30\",\"trunkGroups\":[{\"id\":\"1\"}]}",
        "{\"callerNo\":\"1002;1003\",\"trunkGroups\":[{\"id\":\"2\"}]}",
        "{\"NoAnswerNotifyTime\":\"10\"}",
    };
    login_fixture f(agent);
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    EXPECT_TRUE(f.has_event("event 18 eventidOnUserLoginInfo: 53 | \"30|10\""));
    EXPECT_EQ(f.agent->configuration->noAnswerTimeout, 30);
    EXPECT_EQ(f.agent->configuration->noAnswerNotifyTime, 10);
    const auto& sign_in = first<SIPCCMsg_Client_AgentLogin>(f, roles::acd, 7, 5);
    // The sign-in already carries the time-out from the pages, so the pages have to be complete
    // before the ACD is contacted.
    EXPECT_EQ(sign_in.noAnswerTimeout, 30);
    const Json::Value& groups = f.agent->configuration->dialSetting.trunk_groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["id"].asString(), "1");
    EXPECT_EQ(groups[1]["id"].asString(), "2");
    // The pages' numbers are joined without repeats: 1001;1002 and 1002;1003 give 1001;1002;1003.
    EXPECT_EQ(f.agent->configuration->dialSetting.default_group["callerNumbers"].asString(), "1001;1002;1003");
}

// A page whose trunk groups are no list (the shape the service itself sends) is refused, so that a
// later page's list is still taken.
TEST(LoginFlow, TrunkGroupsThatAreNoListAreRefused)
{
    agent_record agent = sim_test::test_agent();
    // The first page holds a string where a list belongs. Had it been stored, the second page's
    // group could not simply be added to it.
    agent.login.trunk_pages = {"{\"trunkGroups\":\"\"}", "{\"trunkGroups\":[{\"id\":\"2\"}]}"};
    login_fixture f(agent);
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    const Json::Value& groups = f.agent->configuration->dialSetting.trunk_groups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]["id"].asString(), "2");
}

// A trunk list too long for the desktop's event goes as "TooBigData"; a shorter one as it is.
TEST(LoginFlow, TrunkListTooBigForTheDesktop)
{
    const struct {
        size_t groups;
        bool too_big;
    } cases[] = {{2, false}, {40, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        std::string page = "{\"trunkGroups\":[";
        // The comma goes in front of each group but the first, which keeps the page valid JSON.
        for (size_t i = 0; i < c.groups; ++i)
            page += (i ? "," : "") + std::string("{\"id\":\"") + std::to_string(i) + "\",\"callerNumbers\":\"1000\"}";
        page += "]}";
        agent_record agent = sim_test::test_agent();
        agent.login.trunk_pages = {page};
        login_fixture f(agent);
        f.call_login();
        ASSERT_TRUE(f.logged_in());
        bool too_big = false, sent = false;
        for (const std::string& e : f.events()) {
            // The speech-script token uses the same event number, so it is skipped and only the
            // trunk list is judged.
            if (e.rfind("event 25 eventidOnReceiveInfo:", 0) != 0 || e.find("VoicePatterToken") != std::string::npos) continue;
            sent = true;
            too_big = e.find("\"param\":\"TooBigData\"") != std::string::npos;
        }
        // Without this check the small list would also pass if no trunk event had been sent at
        // all.
        EXPECT_TRUE(sent);
        EXPECT_EQ(too_big, c.too_big);
    }
}

// Pages that do not all come within the bound are not used; the login goes on at the bound.
TEST(LoginFlow, TrunkPagesMissingEndTheStepAtItsBound)
{
    agent_record agent = sim_test::test_agent();
    agent.login.trunk_pages = {"{\"NoAnswerTimeout\":\"30\",\"NoAnswerNotifyTime\":\"10\"}", "{}"};
    login_fixture f(agent);
    f.role(roles::login).override_answer({7, 836}, [](const received_message&) {
        auto page = std::make_shared<SIPCCMsg_Login_NotifyAgentLogin2Conf>();
        page->serviceList = "{\"NoAnswerTimeout\":\"30\",\"NoAnswerNotifyTime\":\"10\"}";
        // With 3 here and a single page sent, the step keeps waiting for the pages that do not
        // come.
        page->extraValue1 = 3;
        return std::vector<outgoing>{{page, nullptr}};
    });
    f.call_login();
    ASSERT_TRUE(f.wait_count(roles::login, 7, 836, 1));
    f.pump_for(std::chrono::milliseconds(200));
    // The register server comes after this step, so no request there shows that the login is still
    // being held.
    EXPECT_EQ(f.count(roles::register_server, 47, 672), 0u);
    // The bound is 3 s on the agent's clock; the 200 ms pumped above are real time and do not
    // count towards it.
    f.timers.advance(3000);
    ASSERT_TRUE(f.logged_in());
    // The page that did arrive said 30, so 0 shows that an incomplete set is dropped as a whole
    // and not used in part.
    EXPECT_EQ(f.agent->configuration->noAnswerTimeout, 0);
    EXPECT_FALSE(f.has_event("event 18 eventidOnUserLoginInfo: 53 | \"30|10\""));
}

// A reply that arrives again changes nothing: the lists do not grow and nothing is sent again.
TEST(LoginFlow, RepeatedRepliesAreTakenOnce)
{
    login_fixture f;
    f.role(roles::login).repeat({7, 0}, 2);
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    // A repeated reply may be handled only after the login is complete, so the loop runs on before
    // the counts are taken.
    f.pump_for(std::chrono::milliseconds(200));
    // A reply handled twice would send this notice again and add a second register server and
    // department to the lists.
    EXPECT_EQ(f.count(roles::login, 7, 468), 1u);
    EXPECT_EQ(f.agent->configuration->registerServers.size(), 1u);
    EXPECT_EQ(f.agent->configuration->departments.size(), 1u);
}

// The agent's name becomes part of the prompt files' path; it must not leave their folder.
TEST(LoginPrompts, AgentNameMustBeAPlainFileName)
{
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"7001", true},  {"agent.one@x", true}, {"", false},      {"..", false},
        {"a/b", false},  {"a\\b", false},       {"../7001", false}, {"a\nb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_safe_path_component(c.name), c.plain) << c.name;
}

TEST(LoginErrors, NamesAndReasons)
{
    EXPECT_EQ(login_error_name(1), "LOGIN_DNS_ERROR");
    EXPECT_EQ(login_error_name(18), "LOGIN_REG_NOCONF_ERROR");
    EXPECT_EQ(login_error_name(20), "LOGIN_NAME_PASSWORD_SPELL_ERROR");
    // 0 and 21 lie just outside the codes checked above, while 13 is a gap between them; each must
    // give the fallback name and not a neighbour's.
    for (const int32_t missing : {0, 13, 21})
        EXPECT_EQ(login_error_name(missing), "ERROR_CODE_NOT_FOUND") << missing;

    const struct {
        const char* reason;
        int32_t code;
    } login_server[] = {
        {"数据库密码", 4},  // the database test comes first
        {"禁止登录", 3},     {"时间异常", 5}, {"服务器忙", 6}, {"访问失败", 8},
        {"密码错误", 6},     {"月账号到期", 9}, {"其他", 10},  {"", 10},
    };
    // A text that matches none of the known reasons gives 10, and so does an empty one.
    for (const auto& c : login_server) EXPECT_EQ(login_server_reason_code(c.reason), c.code) << c.reason;

    const struct {
        const char* reason;
        const char* shown;
        // Text and code are looked up separately, so one shown text can go with two codes: the
        // first two reasons show the same label but give 16 and 6.
        int32_t code;
    } acd[] = {
        {"AgentID为空", "<LC>STRING_AGENT_COUNT_EMPTY</LC>", 16},
        {"坐席账号为空", "<LC>STRING_AGENT_COUNT_EMPTY</LC>", 6},
        {"此座席已登录，且处于工作状态", "<LC>STRING_HAS_LOGIN_SUC</LC>", 12},
        {"登陆异常，请稍后重试", "<LC>STRING_ACD_LOGIN_ERROR</LC>", 16},
        {"登录异常", "登录异常", 14},
        {"", "", 15},
        {"别的", "别的", 16},
    };
    // A reason that is not known is shown unchanged with code 16, while an empty one has its own
    // code, 15. The two texts for an abnormal login differ in one character, yet one is replaced
    // by a label and gives 16, and the other is shown as it is and gives 14.
    for (const auto& c : acd) {
        EXPECT_EQ(acd_reason_text(c.reason), c.shown) << c.reason;
        EXPECT_EQ(acd_reason_code(c.reason), c.code) << c.reason;
    }
}

}  // namespace
