/*
 * Checks how the service proves that its servers are alive and how it obeys the switch-over
 * service. The first tests drive a heart_beat_tracer or a bare agent with a hand-moved clock, and
 * run the cases that end the process in a child. The later ones log in through simulated servers,
 * push messages from a chosen server and count what each server received. Virtual time moves only
 * with advance(), while wait_count and pump_for give the messages real time to arrive. A check
 * that something was not sent therefore needs a pump or a timed wait before it.
 */
#include "service/session/heart_beat.h"

#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/switchover_messages.h"
#include "service/session/agent_states.h"
#include "service/session/login_flow_support.h"
#include "service/session/one_key_switch.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvex;
using namespace platform_sim;
using session_test::login_fixture;
using session_test::manual_timers;

// The clock given to the tracer counts in units of 100 ns, while timers and time-outs are in
// milliseconds.
constexpr int64_t kTicksPerSecond = 10000000;

// Beats at start and every 10 s; lost at the first tick more than the time-out after the last answer.
TEST(HeartBeatTracer, BeatsAndTheLossRule)
{
    const struct {
        const char* name;
        int32_t timeout_ms;
        bool answers;
        int lost_at_second;  // -1: never within the run
        int beats;
    } cases[] = {
        {"silent peer: lost at the fourth tick, 40 s after the start", 35000, false, 40, 4},
        {"answering peer: never lost", 35000, true, -1, 11},
        {"no time-out: never lost", 0, false, -1, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manual_timers timers;
        int64_t now = 0;
        int beats = 0;
        int lost_at = -1;
        std::shared_ptr<heart_beat_tracer> tracer;
        tracer = std::make_shared<heart_beat_tracer>(
            c.timeout_ms, [&] { ++beats; }, [&] { lost_at = static_cast<int>(now / kTicksPerSecond); },
            [&] { return now; });
        tracer->run();
        for (int second = 0; second < 100; ++second) {
            // The clock moves before the timers, so a tick due at 40 s also reads 40 s. The other
            // way round it would read 39 s and lost_at would be one too low.
            now += kTicksPerSecond;
            timers.advance(1000);
            if (c.answers && beats > 0) tracer->answered();
        }
        EXPECT_EQ(lost_at, c.lost_at_second);
        EXPECT_EQ(beats, c.beats);
        // A loss ends the chain with no further tick armed; otherwise exactly the next tick is
        // waiting.
        EXPECT_EQ(timers.pending(), c.lost_at_second >= 0 ? 0u : 1u);
        tracer.reset();
        EXPECT_EQ(timers.pending(), 0u);  // the release cancels the next tick
    }
}

TEST(HeartBeatTracerDeathTest, AcdLostLogsOutAndEndsTheService)
{
    // The threadsafe style runs the test binary anew for the child instead of going on from a bare
    // fork, which matters when threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            session_test::agent_fixture f;
            f.agent->on_acd_heart_beat_lost();
        },
        testing::ExitedWithCode(0), "");
}

// Six beat intervals of a logged-in agent whose heart beats are answered from the given sender;
// true when the ACD still counts as alive at the end.
bool acd_alive_after_answers_from(bool from_acd)
{
    // Declared before the variable that names it, so the variable is restored before the directory
    // is removed.
    test_support::temp_dir documents;
    test_support::scoped_env env("ORVANTEL_COMMON_DOCUMENTS", documents.path().c_str());
    manual_timers timers;
    session_test::recording_iface link;
    ipccmsg_loop loop;
    // The agent reads this through a reference and keeps pointers to link and loop, so all three
    // are declared before it and outlive it.
    int64_t now = 0;
    auto a = std::make_shared<agent>(&link, &loop, std::vector<std::string>{"Quorvex", "5000"}, "1234567",
                                     [&now] { return now; });
    // Address and port are kept in network byte order, the form in which dispatch gets the sender
    // below.
    const uint32_t acd_ip = inet_addr("127.0.9.6");
    const uint16_t acd_port = htons(13000);
    a->configuration->loginSucc.acdServerIP = acd_ip;
    a->configuration->serverPorts[conf::kAcdPort] = acd_port;
    a->start_acd_heart_beat();
    // Six intervals make 60 s. Each round moves the clock, delivers the answer and only then lets
    // the tick run, so a counted answer is fresh when the tick judges the silence.
    for (int tick = 0; tick < 6; ++tick) {
        now += 10 * kTicksPerSecond;
        // The foreign sender uses the ACD's port, so only the address tells the two apart.
        const uint32_t sender = from_acd ? acd_ip : inet_addr("127.0.9.66");
        a->dispatch(a->transport, Class_HeartBeat, Type_HeartBeatResponse, "", 0, sender, acd_port);
        timers.advance(heart_beat_tracer::kBeatIntervalMs);
    }
    // Read before the stop, which would cancel the waiting tick and make a live chain look lost.
    const bool alive = timers.pending() > 0;
    a->stop_acd_heart_beat();
    return alive;
}

TEST(HeartBeats, AnswersFromTheAcdKeepItAlive) { EXPECT_TRUE(acd_alive_after_answers_from(true)); }

// A forged answer must not keep the loss rule quiet: the service logs out and ends.
TEST(HeartBeatTracerDeathTest, AnswersFromAnotherSenderDoNotCount)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loss ends the child inside the helper, so its return value is never reached here.
    EXPECT_EXIT(acd_alive_after_answers_from(false), testing::ExitedWithCode(0), "");
}

TEST(HeartBeats, AcdAndSwitchOverBeatsEveryTenSecondsUntilLogout)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    // Both chains send their first beat at login, without a move of the clock.
    ASSERT_TRUE(f.wait_count(roles::acd, Class_HeartBeat, Type_HeartBeat, 1));
    ASSERT_TRUE(f.wait_count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat, 1));
    const auto beat = f.role(roles::heart_beat).received({Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat});
    // as() gives null when the message is not of that type, so the pointer is checked before its
    // fields are read.
    const auto* client = beat.front().as<SIPCCMsg_OneKeySwitch_ClientHeartBeat>();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->agentAccount, "7001");
    EXPECT_EQ(client->managerID, "100");
    EXPECT_EQ(client->departmentName, "Sales");

    f.timers.advance(10000);
    EXPECT_TRUE(f.wait_count(roles::acd, Class_HeartBeat, Type_HeartBeat, 2));
    EXPECT_TRUE(f.wait_count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat, 2));

    f.call(dispidActionLogout);
    // Three more intervals: a chain that survived the logout would add three beats to its count of
    // 2.
    f.timers.advance(30000);
    f.pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(f.count(roles::acd, Class_HeartBeat, Type_HeartBeat), 2u);
    EXPECT_EQ(f.count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat), 2u);
}

// A logout and a new login within one beat interval leave one chain of switch-over beats.
TEST(HeartBeats, QuickLogoutAndLoginKeepOneSwitchOverChain)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    ASSERT_TRUE(f.wait_count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat, 1));
    // The first chain's next tick is due at 10 s. The new login at 4 s beats at once and is next
    // due at 14 s.
    f.timers.advance(4000);
    f.call(dispidActionLogout);
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    ASSERT_TRUE(f.wait_count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat, 2));
    // Moves to 14 s, past both due times. One chain gives beats at 0, 4 and 14 s, so 3; a leftover
    // first chain would add one at 10 s and make 4.
    f.timers.advance(10000);
    ASSERT_TRUE(f.wait_count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat, 3));
    // The wait above ends as soon as the third beat is in, so this leaves time for a fourth to
    // show up.
    f.pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(f.count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat), 3u);
}

TEST(HeartBeats, BackupServerAloneStillGetsTheBeats)
{
    login_fixture f;
    role& beats = f.role(roles::heart_beat);
    // Replaces the register server's answer with one that fills in only the backup address, which
    // points at the role that collects the beats.
    f.role(roles::register_server).override_answer({47, 671}, [&beats](const received_message&) {
        auto conf = std::make_shared<SIPCCMsg_OneKeySwitch_GetHeartBeatConf>();
        conf->HeartBeatServerBackupIP = beats.ip();
        conf->HeartBeatServerBackupPort = htons(beats.port());
        return std::vector<outgoing>{{conf, nullptr}};
    });
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    EXPECT_TRUE(f.wait_count(roles::heart_beat, Class_OneKeySwitch, Type_OneKeySwitch_ClientHeartBeat, 1));
}

std::shared_ptr<SIPCCMsg_OneKeySwitch_NotifyMsg> notice(const char* type, const char* content)
{
    auto n = std::make_shared<SIPCCMsg_OneKeySwitch_NotifyMsg>();
    // The id is made from the type, so type 2 gives n-2 and an answer or report can be traced to
    // the notice that caused it.
    n->invokeID = std::string("n-") + type;
    n->msgType = type;
    n->msgContent = content;
    return n;
}

TEST(SwitchOverNotices, EachTypeIsActedOnAndAcknowledged)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    // The login may have sent such requests already, so notice 3 is judged by one more than this
    // count.
    const size_t trunk_requests = f.count(roles::login, 7, 836);

    // Each notice is followed by a wait for its own effect before the next is pushed, so an effect
    // cannot be credited to the wrong type.
    ASSERT_TRUE(f.sim->push(roles::register_server, "7001", notice("1", "hello")));
    EXPECT_TRUE(f.wait_event("event 18 eventidOnUserLoginInfo: 106 | \"hello\""));
    ASSERT_TRUE(f.sim->push(roles::register_server, "7001", notice("2", "")));
    EXPECT_TRUE(f.wait_count(roles::area_code, 7, 830, 1));
    ASSERT_TRUE(f.sim->push(roles::register_server, "7001", notice("3", "")));
    EXPECT_TRUE(f.wait_count(roles::login, 7, 836, trunk_requests + 1));
    ASSERT_TRUE(f.sim->push(roles::register_server, "7001", notice("4", "")));
    EXPECT_TRUE(f.wait_event("event 18 eventidOnUserLoginInfo: 52 | \"\""));
    EXPECT_EQ(f.agent->desire_agent_state, -2);
    // No effect is expected of type 9, but it must still be acknowledged: five notices, five
    // answers.
    ASSERT_TRUE(f.sim->push(roles::register_server, "7001", notice("9", "")));

    ASSERT_TRUE(f.wait_count(roles::register_server, 47, 829, 5));
    const auto answers = f.role(roles::register_server).received({47, 829});
    const auto* first = answers.front().as<SIPCCMsg_OneKeySwitch_NotifyMsgConf>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->invokeID, "n-1");
    const auto* report = f.role(roles::area_code).received({7, 830}).front().as<SIPCCMsg_Client_RunTimeInfo>();
    ASSERT_NE(report, nullptr);
    // The report sent for notice 2 carries that notice's id, so the server can match it to its
    // request.
    EXPECT_EQ(report->requestInvokeID, "n-2");
    EXPECT_EQ(report->agentName, "7001");
    EXPECT_EQ(report->managerID, "100");
}

// Pushes that move or end the session are taken only from the register server in use.
TEST(SwitchOverNotices, PushesFromAnotherServerAreDropped)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    ASSERT_TRUE(f.sim->push(roles::acd, "7001", notice("1", "spoof")));
    // Taken from the register server, this message would log the agent out; the state checked
    // below is still the one the login left.
    ASSERT_TRUE(f.sim->push(roles::acd, "7001", std::make_shared<SIPCCMsg_OneKeySwitch_SwitchService>()));
    f.pump_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(f.has_event("event 18 eventidOnUserLoginInfo: 106 | \"spoof\""));
    EXPECT_EQ(f.agent->agent_state, Waiting);
    // A dropped notice is not acknowledged either, so its sender gets no sign that it arrived.
    EXPECT_TRUE(f.role(roles::acd).received({47, 829}).empty());
}

// A switch-over only logs out; the service keeps running.
TEST(SwitchOverNotices, SwitchServiceLogsOut)
{
    login_fixture f;
    f.call_login();
    ASSERT_TRUE(f.logged_in());
    ASSERT_TRUE(f.sim->push(roles::register_server, "7001", std::make_shared<SIPCCMsg_OneKeySwitch_SwitchService>()));
    // The logout is announced to the ACD and to the user-state server, each with its own message.
    ASSERT_TRUE(f.wait_count(roles::acd, 7, 6, 1));
    EXPECT_EQ(f.agent->agent_state, NoLogin);
    EXPECT_TRUE(f.wait_count(roles::user_state, 7, 81, 1));
}

TEST(SwitchOverNotices, HostsFileNamesThePlatformOnlyOutsideComments)
{
    test_support::temp_dir dir;
    const std::string path = dir.path() + "/hosts";
    const struct {
        const char* text;
        bool named;
    } cases[] = {
        {"127.0.0.1 localhost\n", false},
        {"# 10.0.0.1 login.example\n; 10.0.0.1 login.example\n", false},
        {"  10.0.0.1   login.example  \n", true},
        {"10.0.0.2 other\n10.0.0.3 login2.example\n", true},
    };
    for (const auto& c : cases) {
        // The temporary stream replaces the old content and closes at the end of this statement,
        // so the text is on disk before the file is read.
        std::ofstream(path) << c.text;
        EXPECT_EQ(hosts_file_names_platform(path, {"login.example", "login2.example"}), c.named) << c.text;
    }
    // A file that cannot be opened counts as naming nothing.
    EXPECT_FALSE(hosts_file_names_platform(dir.path() + "/missing", {"login.example"}));
}

}  // namespace

namespace {

using namespace std::chrono_literals;
using session_test::agent_fixture;
using session_test::server_peer;

// A key-server request that keeps timing out is pointed at the server last named, and the register
// server is asked once for a new address of that kind.
TEST(KeyServerTimeouts, AskTheRegisterServerOnceForTheKind)
{
    const struct {
        const char* name;
        int32_t type;    // (7, 9) goes to the user-state server; (7, 68) is an ACD request
        uint32_t to;     // host order
        int32_t expiry;
        bool register_known;
        bool asks;
    } cases[] = {
        {"first expiry of a user-state request", Type_Client_AgentAnswerCall, 0x7F000009, 1, true, true},
        {"second expiry", Type_Client_AgentAnswerCall, 0x7F000009, 2, true, false},
        {"an ACD request to no key server", Type_Client_AgentMakeCall, 0x7F00000A, 1, true, false},
        {"no register server", Type_Client_AgentAnswerCall, 0x7F000009, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        agent_fixture f;
        server_peer register_server;
        conf& cfg = *f.agent->configuration;
        // Without this the agent has no register server to ask, which is what the last row needs.
        if (c.register_known) cfg.registerServers = {{register_server.ip(), register_server.port()}};
        auto request = std::make_shared<ext_ipcc_message>();
        request->request_class = Class_Client;
        request->request_type = c.type;
        request->ip = htonl(c.to);
        // The same port is used in all rows, so the port does not tell the ACD request from the
        // user-state ones.
        request->port = cfg.serverPorts[conf::kUserStatePort];
        request->expiry_count = c.expiry;
        // Set after the request was built, so the request still holds the old address: 0x7F000009
        // in the user-state rows, against 0x7F00000B now.
        cfg.loginSucc.uStateServerIP = htonl(0x7F00000B);  // the switch-over service has moved it since
        f.agent->on_key_server_request_timeout(request);

        const uint16_t agent_port = transport_test::net_port(f.agent->transport->local_port());
        // Counts only what came from this agent's port. The wait is long where a message must
        // arrive and short where none may, since the short one always runs to its end.
        const auto got = register_server.inbox.wait_from(agent_port, 1, c.asks ? 3000ms : 300ms);
        EXPECT_EQ(got.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(got[0].msg_type, Type_OneKeySwitch_GetService);
            // Type 3 is the kind asked for when the request was meant for the user-state server.
            EXPECT_NE(got[0].bytes.find("\"type\":3"), std::string::npos);
        }
        // The second expiry moves the request too, though it asks nothing: the address is renewed
        // whenever a register server is known, the question is put only at the first expiry.
        const bool moved = c.type == Type_Client_AgentAnswerCall && c.register_known;
        EXPECT_EQ(request->ip, moved ? htonl(0x7F00000B) : htonl(c.to));
    }
}

}  // namespace
