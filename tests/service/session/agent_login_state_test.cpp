/*
 * Tests how reports about the TCP connection start a login or end the service, and how login data
 * is reset, chosen from settings and guarded by sender. The decision function on_tcp_report is
 * first run alone against a table, then through the handlers a whole agent gives out, where taking
 * a new handler makes the earlier one stale. The other tests set the agent's fields directly and
 * look at what its methods leave behind. Where a default host is needed, Config.ini is written
 * below the fixture's documents folder before the agent looks for it.
 */
#include "service/session/tcp_state.h"

#include "service/foundation/public/log_capture.h"
#include "service/protocol/dialling_messages.h"
#include "service/session/agent_states.h"
#include "service/session/login_info.h"
#include "service/session/session_peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace quorvex;
using session_test::agent_fixture;

// Reports of one connection attempt, in order, and what each leads to.
TEST(TcpState, ReportsOfOneAttempt)
{
    using step = tcp_state_step;
    const struct {
        const char* name;
        // A report of 0 means connected, -1 means failed or lost. Both flags below stay the same
        // for the whole case, and steps holds one entry per report.
        std::vector<int32_t> results;
        bool logged_in;
        bool action_running;
        std::vector<step> steps;
    } cases[] = {
        {"connected before login starts it", {0}, false, false, {step::start_login}},
        {"failed before login starts it over UDP", {-1}, false, false, {step::start_login}},
        {"a repeated report starts nothing more", {0, 0, -1, -1}, false, false,
         {step::start_login, step::none, step::none, step::none}},
        {"no second login while one runs", {0}, false, true, {step::none}},
        {"connected while logged in is no loss", {0, 0}, true, false, {step::none, step::none}},
        {"a connection that never came up is no loss", {-1, -1}, true, false, {step::none, step::none}},
        {"the loss of a connection that was up ends the service", {0, -1}, true, false, {step::none, step::quit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One object takes the reports of a case in turn, because the answer depends on what came
        // before: while logged in, -1 after 0 gives quit, but -1 after -1 gives none.
        tcp_proxy_reports reports{1};
        std::vector<step> steps;
        for (const int32_t r : c.results) steps.push_back(on_tcp_report(reports, r, c.logged_in, c.action_running));
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(TcpState, EachAttemptStartsAtMostOneLoginAndStaleReportsAreIgnored)
{
    agent_fixture f;
    const std::filesystem::path folder = std::filesystem::path(f.documents.path()) / "Orvantel";
    std::filesystem::create_directories(folder);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the agent can read it.
    std::ofstream(folder / "Config.ini") << "[LoginSettings]\nDefaultLoginHost=127.0.0.5\n";
    log_capture log;
    // Counts logins by their log line, searching on from one place past the last hit. The count
    // covers the whole test, so it grows from 1 to 2 and never starts again.
    auto count_starts = [&] {
        size_t n = 0;
        for (size_t at = log.lines().find("login action created"); at != std::string::npos;
             at = log.lines().find("login action created", at + 1))
            ++n;
        return n;
    };
    const std::function<void(int)> first = f.agent->tcp_state_handler();
    first(0);  // on the loop thread: runs at once
    first(0);
    EXPECT_EQ(count_starts(), 1u);

    // Taking a new handler begins a new attempt, and from then on a report through the first
    // handler is ignored.
    const std::function<void(int)> second = f.agent->tcp_state_handler();
    first(-1);  // the earlier attempt's connection is gone already
    EXPECT_EQ(count_starts(), 1u);
    second(-1);  // a login runs already
    EXPECT_EQ(count_starts(), 1u);
    // The login started by the first handler is still the current action and would block another
    // one, as it just did for the second handler. Clearing it lets the third attempt start its
    // own, this time after a failed connection.
    f.agent->clear_current_action();
    const std::function<void(int)> third = f.agent->tcp_state_handler();
    third(-1);
    EXPECT_EQ(count_starts(), 2u);
    EXPECT_NE(log.lines().find("TCP已断开,使用udp连接"), std::string::npos);
    EXPECT_TRUE(f.link.sent.empty());
}

TEST(TcpStateDeathTest, LossWhileLoggedInEndsTheService)
{
    // In this style the child process runs the test program afresh instead of continuing from a
    // bare fork, which would copy only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 can be told from the 3 below, so a handler that merely returns fails the test.
    // The empty pattern accepts whatever is written to stderr.
    EXPECT_EXIT(
        {
            agent_fixture f;
            f.agent->agent_state = Waiting;
            const std::function<void(int)> report = f.agent->tcp_state_handler();
            report(0);
            report(-1);
            std::_Exit(3);  // not reached when the loss ends the service
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LoginState, ResetClearsTheLoginAndKeepsTheSipPhone)
{
    agent_fixture f;
    f.agent->configuration->sipPhoneIp = "10.0.0.8";
    f.agent->configuration->sipPhonePort = 6001;
    f.agent->configuration->loginSucc.agentName_Return = "agent7";
    // Assigned directly and not through set_agent_state, so no event goes out here and the one
    // found after the reset comes from the reset itself.
    f.agent->agent_state = Talking;
    f.agent->set_active_call(std::make_shared<local_call>());
    f.agent->held_call = std::make_shared<local_call>();
    f.agent->login_info->password = "secret";
    f.agent->login_info->addresses = {{1, 0}};

    f.agent->reset_login_state();
    EXPECT_EQ(f.agent->agent_state, NoLogin);
    EXPECT_EQ(f.events(), std::vector<std::string>{"event 5 eventidOnClientStateChange: 0"});
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
    EXPECT_EQ(f.agent->get_held_call(), nullptr);
    EXPECT_EQ(f.agent->get_current_action(), nullptr);
    EXPECT_TRUE(f.agent->login_info->password.empty());
    EXPECT_TRUE(f.agent->login_info->addresses.empty());
    EXPECT_TRUE(f.agent->configuration->loginSucc.agentName_Return.empty());
    // The phone's address lives in the same configuration object as the login record cleared
    // above, so a reset may not simply replace the whole object with a new one.
    EXPECT_EQ(f.agent->configuration->sipPhoneIp, "10.0.0.8");
    EXPECT_EQ(f.agent->configuration->sipPhonePort, 6001);

    f.agent->reset_login_state();  // already 0: no second event
    EXPECT_EQ(f.link.sent.size(), 1u);
}

// The default login host is a setting; the real resolver reads a dotted address as itself.
TEST(LoginState, AgentChoosesTheConfiguredDefaultHost)
{
    agent_fixture f;
    const std::filesystem::path folder = std::filesystem::path(f.documents.path()) / "Orvantel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Config.ini") << "[LoginSettings]\nDefaultLoginHost=127.0.0.5\n";
    EXPECT_TRUE(f.agent->select_login_server());
    // The setting names no port, so the address is stored with port 0.
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {{inet_addr("127.0.0.5"), 0}};
    EXPECT_EQ(f.agent->login_info->addresses, expected);
    EXPECT_EQ(f.agent->login_info->login_server_host, "127.0.0.5");
    EXPECT_EQ(f.agent->dump_login_info().find("secret"), std::string::npos);
}

TEST(LoginState, CallThroughTheDesktopOnlyFromAPlatformServer)
{
    agent_fixture f;
    SIPCCMsg_MakeCallViaClient request;
    request.calledDevice = "13800000000";
    const std::string bytes = session_test::encoded(request);
    auto deliver = [&](uint32_t ip, uint16_t port) {
        return f.agent->on_message(nullptr, Class_Common, Type_MakeCallViaClient, bytes.data(),
                                   static_cast<int32_t>(bytes.size()), ip, port);
    };
    // The call returns true for the refused sender as well, since the message did find its
    // handler. What tells the two cases apart is the event on the link, which appears only for the
    // ACD's own address and port.
    EXPECT_TRUE(deliver(inet_addr("10.6.6.6"), htons(13000)));
    EXPECT_TRUE(f.link.sent.empty());
    EXPECT_TRUE(deliver(f.acd.ip(), f.acd.port()));
    EXPECT_EQ(f.events(), std::vector<std::string>{"event 18 eventidOnUserLoginInfo: 54 | \"13800000000\""});
}

}  // namespace
