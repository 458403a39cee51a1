/*
 * Drives logins that fail, stall or are pushed back, and checks both what the desktop is told and
 * the state the agent is left in. A test sets up a fresh agent and platform, changes how a server
 * answers, and only then places the login call. After that it alternates between pumping the
 * agent's loop and advancing its timers, so a time-out falls at an exact point between two checks.
 * Outcomes are read from two sides: the event lines sent to the desktop and the requests that the
 * simulated servers recorded.
 */
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/login_flow_support.h"
#include "service/session/login_info.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvex;
using namespace platform_sim;
using session_test::login_fixture;

std::string failure(const char* name) { return std::string("event 18 eventidOnUserLoginInfo: 4 | \"") + name + "\""; }

// The default login host points at the simulator's redirect server, as a typed-in address does not.
void use_default_host(login_fixture& f)
{
    f.write_config("[LoginSettings]\nDefaultLoginHost=" + f.role(roles::redirect).address() + "\n");
}

// A silent server: each request waits 5 s for its answer; then the login retries or gives up.
TEST(LoginFailures, SilentServersAreRetriedThenReported)
{
    const struct {
        const char* name;
        const char* role;
        std::pair<int32_t, int32_t> request;
        // Counts are totals for the role, not per step: the ACD goes from 1 to 2. The redirect
        // case changes role instead, so its second entry is again 1.
        std::vector<std::pair<const char*, size_t>> sends;  // (role, requests received) after each 5 s
        const char* code;
    } cases[] = {
        {"redirect: 8762, then 28000", roles::redirect, {19, 197},
         {{roles::redirect, 1}, {roles::redirect_alt, 1}}, "LOGIN_REDIRECT_OR_LOGIN_NOCONF_ERROR"},
        {"ACD: one re-send", roles::acd, {7, 5}, {{roles::acd, 1}, {roles::acd, 2}}, "LOGIN_ACD_NOCONF_ERROR"},
        {"register servers: each tried", roles::register_server, {47, 672},
         {{roles::register_server, 1}, {roles::register_server, 2}, {roles::register_server, 3}},
         "LOGIN_REG_NOCONF_ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        login_fixture f;
        use_default_host(f);
        f.role(c.role).withhold(c.request);
        // The second try goes to the other redirect server, which would answer and let the login
        // go on if it were not silenced too.
        if (c.request == std::make_pair(19, 197)) f.role(roles::redirect_alt).withhold(c.request);
        f.call_login("s3cret", 0, "");
        for (const auto& [role, count] : c.sends) {
            // The request must have arrived before the clock moves; a wait that starts after the
            // advance would not be ended by it.
            ASSERT_TRUE(f.wait_count(role, c.request.first, c.request.second, count)) << role << " " << count;
            EXPECT_FALSE(f.has_event(failure(c.code)));
            f.timers.advance(5000);
        }
        ASSERT_TRUE(f.wait_event(failure(c.code)));
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->agent_state, NoLogin);
        f.pump_for(std::chrono::milliseconds(100));
        // wait_count proves only "at least", so after the failure a little real time passes and
        // the total must still be exact: no further try follows the report.
        EXPECT_EQ(f.count(c.sends.back().first, c.request.first, c.request.second), c.sends.back().second);
    }
}

TEST(LoginFailures, RefusalsAreReportedWithTheirCode)
{
    const auto acd_refuses = [](const char* reason) {
        // The reason is captured by value because the returned lambda outlives this call and its
        // parameter.
        return [reason](const received_message&) {
            auto failed = std::make_shared<SIPCCMsg_ACD_AgentLoginFailed>();
            failed->failedCause = reason;
            return std::vector<outgoing>{{failed, nullptr}};
        };
    };
    const struct {
        const char* name;
        std::string password;
        std::function<void(login_fixture&)> setup;
        // The last event lines in their order; the final one is the login error that the test
        // waits for.
        std::vector<std::string> events;
    } cases[] = {
        {"wrong password", "wrong", nullptr, {failure("LOGIN_NAME_PASSWORD_ERROR")}},
        {"the ACD refuses an agent at work", "s3cret",
         [&](login_fixture& f) { f.role(roles::acd).override_answer({7, 5}, acd_refuses("此座席已登录，且处于工作状态")); },
         {"event 1 eventidOnLogin: 0 | 0", "event 15 eventidOnAgentLoginFailed: \"\"",
          "event 8 eventidOnChatMsgDelivered: \"system\" | "
          "\"<LC>STRING_AGENT</LC>[7001]<LC>STRING_LOGIN_FAIL</LC>,<LC>STRING_HAS_LOGIN_SUC</LC>\" | 0",
          failure("LOGIN_CANT_RELOGIN_ERROR")}},
        {"the ACD gives no reason", "s3cret", [&](login_fixture& f) { f.role(roles::acd).override_answer({7, 5}, acd_refuses("")); },
         {failure("LOGIN_ACD_UNKNOWN_ERROR")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        login_fixture f;
        // The wrong password needs no setup, as the simulator refuses it by itself, and calling an
        // empty std::function would throw.
        if (c.setup) c.setup(f);
        f.call_login(c.password);
        ASSERT_TRUE(f.wait_event(c.events.back()));
        const std::vector<std::string> seen = f.events();
        // Only the end of the log is compared. With four expected lines the last four must match
        // in order, and the events of the steps that went well before them are ignored.
        const std::vector<std::string> tail(seen.end() - static_cast<long>(c.events.size()), seen.end());
        EXPECT_EQ(tail, c.events);
        EXPECT_EQ(f.agent->get_current_action(), nullptr);
        EXPECT_EQ(f.agent->agent_state, NoLogin);
        EXPECT_TRUE(f.agent->login_info->password.empty());
    }
}

// An empty typed-in host never becomes the broadcast address: nothing is sent.
TEST(LoginFailures, EmptyHostIsANameLookUpFailure)
{
    login_fixture f;
    // The empty host has to be passed explicitly: left out, it would be replaced by the redirect
    // server's address.
    f.call_login("s3cret", 1, "");
    ASSERT_TRUE(f.wait_event(failure("LOGIN_DNS_ERROR")));
    f.pump_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(f.role(roles::redirect).received().empty());
}

// With the desktop's own step the login waits for its call, and the overall time-out runs the
// logout path without a login error.
TEST(LoginFailures, DesktopStepWaitsAndTheOverallTimeOutLogsOut)
{
    login_fixture f;
    // The word holds two bytes: the low 1 takes the typed host, the high 1 asks for the desktop's
    // own step.
    f.call_login("s3cret", 0x0101);
    ASSERT_TRUE(f.wait_event("event 1 eventidOnLogin: 1 | 0"));
    f.pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(f.count(roles::acd, 7, 5), 0u);
    // The test does not fix the limit itself, only that it lies within these 1000 s.
    f.timers.advance(1000000);
    f.pump_for(std::chrono::milliseconds(50));
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    // Searches for the common start of the error lines instead of one whole line, so a login error
    // with any code is caught.
    for (const std::string& e : f.events()) EXPECT_EQ(e.find("eventidOnUserLoginInfo: 4 |"), std::string::npos) << e;
    EXPECT_EQ(f.count(roles::acd, 7, 5), 0u);
}

TEST(LoginFailures, DesktopCallSendsTheSignIn)
{
    login_fixture f;
    f.call_login("s3cret", 0x0101);
    ASSERT_TRUE(f.wait_event("event 1 eventidOnLogin: 1 | 0"));
    quorvex::link_frame_writer again(Class_FuncCall, dispidActionLogonAgain, "ActionLogonAgain");
    // The login is the current action only while it runs, so this call is valid just between the
    // event awaited above and the end of the login.
    f.agent->get_current_action()->on_message(nullptr, Class_FuncCall, dispidActionLogonAgain, again.data(),
                                              static_cast<int32_t>(again.size()), 0, 0);
    EXPECT_TRUE(f.logged_in());
}

// The ACD pushes the sign-in back: one re-send 3 s later, however many pushes come before it.
TEST(LoginFailures, ForcedLogoutDuringSignInResendsOnce)
{
    login_fixture f;
    int answered = 0;
    f.role(roles::acd).override_answer({7, 5}, [&answered](const received_message&) {
        std::vector<outgoing> out;
        // The first sign-in is answered by two pushes in a row, the next one by success. If each
        // push led to its own re-send, the ACD would count three sign-ins instead of two.
        if (answered++ == 0) {
            out.push_back({std::make_shared<SIPCCMsg_ACD_ForceLogout>(), nullptr});
            out.push_back({std::make_shared<SIPCCMsg_ACD_ForceLogout>(), nullptr});
        } else {
            auto succ = std::make_shared<SIPCCMsg_ACD_AgentLoginSucc>();
            succ->bAgentExist = '1';
            succ->iLoginSuccMode = 1;
            out.push_back({succ, nullptr});
        }
        return out;
    });
    f.call_login();
    ASSERT_TRUE(f.wait_count(roles::acd, 7, 5, 1));
    // Gives both pushes time to be handled while the agent's clock stands still, so that the 3 s
    // are counted from here.
    f.pump_for(std::chrono::milliseconds(200));
    // Stops one millisecond short: at 2999 the count must still be 1, and the last millisecond
    // releases the re-send.
    f.timers.advance(2999);
    f.pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(f.count(roles::acd, 7, 5), 1u);
    f.timers.advance(1);
    ASSERT_TRUE(f.logged_in());
    EXPECT_EQ(f.count(roles::acd, 7, 5), 2u);
}

}  // namespace
