/*
 * Takes service processes through signing in, changing state, being logged out and exiting, and
 * compares the control's events with what the simulated ACD and user-state server received. The
 * single-agent tests share a session that logs in and counts messages, while the last test builds
 * its sandboxes and controls by hand to run many services on one platform. Messages may arrive
 * after the event that goes with them, so counts are waited for before they are checked exactly.
 */
#include "e2e/service_session.h"

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/msg_numbers.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

struct session : e2e::service_session {
    using service_session::service_session;

    // Polls until at least count messages of the kind are recorded. The count matters when a test
    // needs a second message of a kind it has already seen once.
    bool wait_for(const char* role_name, role::key kind, size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + e2e::kProcessWait;
        while (sim->get(role_name).received(kind).size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // Waits for both the login confirmation and state 1, so that later commands start from a ready
    // agent.
    bool login()
    {
        return command("login acme 7001 s3cret " + sim->get(roles::redirect).address()) &&
               wait_event("event 2 eventidOnAgentLoginSucc: 1 | \"7001\" | 1") &&
               wait_event("event 5 eventidOnClientStateChange: 1");
    }
};

TEST(LoginProcess, LoginRestReadyLogoutAndExit)
{
    session s("login");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.login());
    const auto sign_in = s.sim->get(roles::acd).wait_for({7, 5}, 1s);
    ASSERT_TRUE(sign_in);
    const auto* request = sign_in->as<SIPCCMsg_Client_AgentLogin>();
    ASSERT_NE(request, nullptr);
    // The address and port written in the sign-in must be those of the socket it came from.
    EXPECT_EQ(request->lanIP, sign_in->from_ip);  // the address the ACD sees on loopback
    EXPECT_EQ(request->lanMainSockPort, sign_in->from_port);
    EXPECT_TRUE(s.sim->get(roles::acd).wait_for({quorvex::Class_HeartBeat, quorvex::Type_HeartBeat}, 2s));

    ASSERT_TRUE(s.command("rest"));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 3"));
    ASSERT_TRUE(s.command("ready"));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));

    ASSERT_TRUE(s.command("logout"));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 0"));
    EXPECT_TRUE(s.sim->get(roles::acd).wait_for({7, 6}, 2s));
    EXPECT_TRUE(s.sim->get(roles::user_state).wait_for({7, 81}, 2s));

    // Logged in again once the ACD has the second sign-in's heart beat.
    ASSERT_TRUE(s.command("login acme 7001 s3cret " + s.sim->get(roles::redirect).address()));
    ASSERT_TRUE(s.wait_for(roles::acd, {quorvex::Class_HeartBeat, quorvex::Type_HeartBeat}, 2));
    ASSERT_TRUE(s.command("exit"));
    int status = -1;
    ASSERT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
    // The exit code means something only if the process ended by itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(s.wait_for(roles::acd, {7, 6}, 2));  // the exit's logout may still be on its way
    // One logout from the command and one from the exit. The wait above accepts two or more; this
    // line rules out a third.
    EXPECT_EQ(s.sim->get(roles::acd).received({7, 6}).size(), 2u);
    EXPECT_EQ(s.box.log().find("s3cret"), std::string::npos);  // the password never reaches the log
}

TEST(LoginProcess, ForcedLogoutFromTheAcdOnly)
{
    session s("forced");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.login());
    ASSERT_TRUE(s.sim->push(roles::user_state, "7001", std::make_shared<SIPCCMsg_ACD_ForceLogout>()));
    // Waiting for the drop to be logged before the ACD sends the same message ties the logout
    // below to the ACD's push.
    EXPECT_TRUE(s.box.wait_for_log("forced logout not from the ACD dropped"));
    ASSERT_TRUE(s.sim->push(roles::acd, "7001", std::make_shared<SIPCCMsg_ACD_ForceLogout>()));
    EXPECT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"error:3800\""));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 0"));
    // A forced logout ends the agent's session, not the process, and the service sends no logout
    // of its own to the ACD.
    EXPECT_TRUE(s.c.service_running());
    EXPECT_TRUE(s.sim->get(roles::acd).received({7, 6}).empty());
}

// Thirty agents on one machine log in at the same moment: no socket shares a port with another,
// so every redirect answer and control link reaches its own service.
TEST(LoginProcess, ThirtyAgentsLogInAtOnce)
{
    constexpr int kAgents = 30;
    platform_sim::platform_config config;
    for (int i = 0; i < kAgents; ++i) {
        agent_record agent = sim_test::test_agent();
        // Agents 7100 to 7129; the logins below build the same numbers.
        agent.agent = std::to_string(7100 + i);
        config.agents.push_back(agent);
    }
    const auto sim = sim_test::open_platform(config);
    // Held by pointer because a growing vector would otherwise copy sandboxes, and destroying the
    // old ones would delete folders in use. Locals are destroyed in reverse, so the controls go
    // before the folders and the platform goes last.
    std::vector<std::unique_ptr<e2e::sandbox>> boxes;
    std::vector<std::unique_ptr<corvane::control>> controls;
    for (int i = 0; i < kAgents; ++i) {
        // All the sandboxes share this process's id, so the index is what keeps their folders
        // apart.
        boxes.push_back(std::make_unique<e2e::sandbox>("thirty_" + std::to_string(i)));
        controls.push_back(std::make_unique<corvane::control>(nullptr));
        ASSERT_TRUE(controls.back()->open());
        ASSERT_TRUE(controls.back()->start_service(QUORVEX_PROGRAM, boxes.back()->env()));
    }
    // A separate loop, so that the services start up side by side instead of one after another.
    for (auto& c : controls) ASSERT_TRUE(c->wait_for_heart_beats(1, e2e::kProcessWait) && c->initialize());
    for (int i = 0; i < kAgents; ++i) {
        std::string why;
        const auto login = corvane::command_call(
            "login acme " + std::to_string(7100 + i) + " s3cret " + sim->get(roles::redirect).address(), why);
        // Sends each login without waiting for its result; the results are collected afterwards,
        // so the logins overlap.
        ASSERT_TRUE(login && controls[i]->call(*login));
    }
    for (int i = 0; i < kAgents; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(controls[i]->wait_for_message(
            [](const corvane::link_message& m) {
                return corvane::describe(m) == "event 5 eventidOnClientStateChange: 1";
            },
            e2e::kProcessWait * 2));
    }
    // Every service is told to exit before any is waited for, so they shut down together.
    for (auto& c : controls) {
        std::string why;
        c->call(*corvane::command_call("exit", why));
    }
    for (auto& c : controls) {
        int status = 0;
        c->wait_for_exit(e2e::kProcessWait, status);
    }
}

}  // namespace

