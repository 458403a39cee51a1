/*
 * Runs the agent's session commands against simulated servers and checks both ends: the numbered
 * messages that the servers received, and the events and state on the agent's side. A
 * login_fixture signs in first. Then a command goes in through f.call, or a server's own message
 * through f.sim->push, and the test pumps until the expected state or message count is there.
 * Where something must not happen, it pumps for a fixed time and compares afterwards. Messages are
 * picked by class and type: {7, 66} is the state request and {7, 6} the logout.
 */
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/iface.h"
#include "service/session/login_flow_support.h"
#include "service/session/login_info.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvex;
using namespace platform_sim;
using session_test::login_fixture;

// Gives the newest state request that the ACD received, or null if there is none yet. The result
// points into the message held by kept, so it stays good only until the next call that finds a
// request.
const SIPCCMsg_Client_AgentQueryState* last_state_request(login_fixture& f)
{
    const auto got = f.role(roles::acd).received({7, 66});
    // Static, so that the message outlives got, which ends with this function.
    static std::shared_ptr<SIPCCMessage> kept;
    if (got.empty()) return nullptr;
    kept = got.back().message;
    return got.back().as<SIPCCMsg_Client_AgentQueryState>();
}

TEST(AgentStateCommands, RestReadyWorkAndBackFromWork)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    // The steps build on each other: each one starts in the state that the step before left
    // behind, so their order cannot be changed freely. Both refused and accepted commands are in
    // the chain.
    const struct {
        const char* name;
        int32_t dispid;
        int32_t state_after;
        int32_t park_reason_id;  // in the request; 0 means no request is expected
        bool asks;
    } steps[] = {
        {"back from work while waiting: refused", dispidActionUnProcess, Waiting, 0, false},
        {"rest", dispidActionPark, Parking, 0, true},
        {"rest again: refused", dispidActionPark, Parking, 0, false},
        {"work while resting: refused", dispidActionProcess, Parking, 0, false},
        {"ready", dispidActionUnPark, Waiting, -1, true},
        {"work", dispidActionProcess, ForeProcess, -1, true},
        {"back from work", dispidActionUnProcess, Waiting, -1, true},
    };
    // Running total over all steps. Only steps with asks set raise it, so it goes 0, 1, 1, 1, 2,
    // 3, 4 through the table.
    size_t requests = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        f.call(s.dispid);
        if (s.asks) ++requests;
        ASSERT_TRUE(f.wait_count(roles::acd, 7, 66, requests));
        // Waits for the action to be gone as well as for the state, so that the next command does
        // not meet one that is still running.
        ASSERT_TRUE(f.pump_until([&] { return f.agent->agent_state == s.state_after && !f.agent->get_current_action(); }));
        // Leaves time for a surplus request to arrive before the exact count is compared; the wait
        // above only shows that enough have come.
        f.pump_for(std::chrono::milliseconds(50));
        EXPECT_EQ(f.count(roles::acd, 7, 66), requests);
        const SIPCCMsg_Client_AgentQueryState* request = last_state_request(f);
        // After a refused step the last request is still that of an earlier step, so its fields
        // say nothing about this one.
        if (!s.asks || request == nullptr) continue;
        EXPECT_EQ(request->agentID, "7001");
        EXPECT_EQ(request->agentState, s.state_after);
        EXPECT_EQ(request->parkReasonID, s.park_reason_id);
        EXPECT_FALSE(request->bPSTNCall);
        EXPECT_FALSE(request->bInnerCall);
    }
    EXPECT_TRUE(f.has_event("event 5 eventidOnClientStateChange: 3"));
    EXPECT_TRUE(f.has_event("event 5 eventidOnClientStateChange: 6"));
}

TEST(AgentStateCommands, RefusedByTheAcd)
{
    login_fixture f;
    // Answers the state request with a default-built confirmation, which the agent takes as a
    // refusal: it reports error 3002, stays in Waiting and ends the action.
    f.role(roles::acd).override_answer({7, 66}, [](const received_message&) {
        return std::vector<outgoing>{{std::make_shared<SIPCCMsg_ACD_AgentQueryStateConf>(), nullptr}};
    });
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    f.call(dispidActionPark);
    ASSERT_TRUE(f.wait_event("event 17 eventidOnPreOutDialEnd: \"error:3002\""));
    EXPECT_TRUE(f.has_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_GET_STATE_FAIL</LC>\" | 0"));
    EXPECT_EQ(f.agent->agent_state, Waiting);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
}

// The ACD's state order counts only for its own login type, and only from that ACD.
TEST(AgentStateCommands, AcdStateOrder)
{
    const struct {
        const char* name;
        const char* login_type;
        const char* from;
        int32_t state_after;
    } cases[] = {
        {"login type 1 from the ACD", "1", roles::acd, Parking},
        {"login type 0", "0", roles::acd, Waiting},
        {"another sender", "1", roles::user_state, Waiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        login_fixture f;
        // Written before the sign-in, so that the session starts with this login type.
        f.write_config(std::string("[LoginSettings]\nLoginType=") + c.login_type + "\n");
        f.call_login();
        ASSERT_TRUE(f.logged_in());
        auto order = std::make_shared<SIPCCMsg_ACD_SetClientAgentState>();
        order->agentState = Parking;
        ASSERT_TRUE(f.sim->push(c.from, "7001", order));
        // The result is not asserted, because two of the three cases expect the wait to run out.
        // The state check below decides for all of them.
        f.pump_until([&] { return f.agent->agent_state == Parking; }, std::chrono::milliseconds(300));
        EXPECT_EQ(f.agent->agent_state, c.state_after);
    }
}

TEST(Logout, TellsTheAcdAndTheUserStateServerAndStopsEverything)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    // One heart beat has gone out before the logout, so the check for zero pending timers below is
    // made on a session whose heart beats had begun.
    ASSERT_TRUE(f.wait_count(roles::acd, Class_HeartBeat, Type_HeartBeat, 1));
    f.call(dispidActionLogout);
    ASSERT_TRUE(f.wait_count(roles::acd, 7, 6, 1));
    ASSERT_TRUE(f.wait_count(roles::user_state, 7, 81, 1));
    const auto* logout = f.role(roles::acd).received({7, 6}).front().as<SIPCCMsg_Client_AgentLogout>();
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(logout->agentID, "7001");
    EXPECT_EQ(logout->loginType, 0);
    const auto* user = f.role(roles::user_state).received({7, 81}).front().as<SIPCCMsg_Client_UserLogoutStateSvr>();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->userName, "7001");
    // The change to state 0 must be the last thing the desktop hears; an event sent after it would
    // fail here.
    EXPECT_EQ(f.events().back(), "event 5 eventidOnClientStateChange: 0");
    EXPECT_EQ(f.agent->agent_state, NoLogin);
    EXPECT_FALSE(f.agent->logged_in.is_on());
    EXPECT_EQ(f.agent->configuration->loginSucc.acdServerIP, 0u);  // reset for the next login
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_EQ(f.timers.pending(), 0u);

    f.call(dispidActionLogout);  // already out: nothing is sent
    f.pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(f.count(roles::acd, 7, 6), 1u);
}

// The exit call logs out and then ends the process through the quit function, which a fuzzer
// replaces so that it outlives the call.
TEST(Exit, LogsOutThenReachesTheQuitFunction)
{
    struct quit_called {};
    // The replacement throws, so control leaves f.call at the point where the process would have
    // ended, and EXPECT_THROW sees it.
    set_quit_function([] { throw quit_called{}; });
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    EXPECT_THROW(f.call(dispidExit), quit_called);
    set_quit_function(nullptr);
    // The logout must reach the ACD even though the call itself never returned normally.
    ASSERT_TRUE(f.wait_count(roles::acd, 7, 6, 1));
}

// A state remembered at logout is asked for once at the next sign-in.
TEST(Logout, RememberedStateIsAskedForOnceAtTheNextLogin)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    f.call(dispidActionPark);
    ASSERT_TRUE(f.pump_until([&] { return f.agent->agent_state == Parking; }));
    // With -2 in this field the logout stores the state in force at that moment, which is Parking
    // here.
    f.agent->desire_agent_state = -2;
    f.call(dispidActionLogout);
    EXPECT_EQ(f.agent->desire_agent_state, Parking);
    f.call_login();
    // The first sign-in already sent one {7, 5}, so the second one brings the count to 2.
    ASSERT_TRUE(f.wait_count(roles::acd, 7, 5, 2));
    const auto sign_ins = f.role(roles::acd).received({7, 5});
    EXPECT_EQ(sign_ins.back().as<SIPCCMsg_Client_AgentLogin>()->iLoginSuccMode, Parking);
    // Back at -1 once the sign-in has carried the state in iLoginSuccMode, so a later sign-in does
    // not repeat it.
    EXPECT_EQ(f.agent->desire_agent_state, -1);
}

TEST(ForcedLogout, FromTheAcdEndsTheSessionWithoutALogout)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    ASSERT_TRUE(f.sim->push(roles::acd, "7001", std::make_shared<SIPCCMsg_ACD_ForceLogout>()));
    ASSERT_TRUE(f.pump_until([&] { return f.agent->agent_state == NoLogin; }));
    // One copy of the list, so that both iterators below belong to the same vector.
    const std::vector<std::string> events = f.events();
    const std::vector<std::string> tail(events.end() - 3, events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "event 17 eventidOnPreOutDialEnd: \"error:3800\"",
                        "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_LOGIN_SAME_PLACE</LC>\" | 0",
                        "event 5 eventidOnClientStateChange: 0"}));
    EXPECT_FALSE(f.agent->logged_in.is_on());
    EXPECT_EQ(f.timers.pending(), 0u);
    // A logout message would have to show up within this time; the ACD ended the session itself
    // and must not get one.
    f.pump_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(f.role(roles::acd).received({7, 6}).empty());
}

TEST(ForcedLogout, FromAnotherSenderIsDropped)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    ASSERT_TRUE(f.sim->push(roles::user_state, "7001", std::make_shared<SIPCCMsg_ACD_ForceLogout>()));
    // There is no event to wait for when a message is dropped, so a fixed time passes before the
    // state is compared.
    f.pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(f.agent->agent_state, Waiting);
    EXPECT_TRUE(f.agent->logged_in.is_on());
}

}  // namespace
