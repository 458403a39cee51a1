#include "e2e/service_session.h"

#include "service/protocol/msg_numbers.h"
#include "support/inherited_handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

// The service, whose gateway callers speak a tone.
struct session : e2e::service_session {
    explicit session(const char* name) : service_session(name, 440) {}

    void write_config(const std::string& text)
    {
        const std::filesystem::path folder = std::filesystem::path(box.env()[0].substr(26)) / "Orvantel";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Config.ini") << text;
    }

    // Logged in and waiting, then the ACD delivers a gateway caller's call.
    bool deliver()
    {
        if (!command("login acme 7001 s3cret " + sim->get(roles::redirect).address()) ||
            !wait_event("event 5 eventidOnClientStateChange: 1")) {
            return false;
        }
        scripted_call call;
        call.agent = "7001";
        return sim->deliver_call(call);
    }
    std::vector<std::pair<int32_t, int32_t>> kinds(const char* role_name)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& m : sim->get(role_name).received()) {
            if (m.msg_class != quorvex::Class_HeartBeat) out.emplace_back(m.msg_class, m.msg_type);
        }
        return out;
    }
};

// A gateway caller answered by command and by AutoOffhook: the events at the control, what the
// user-state server receives in order, and voice both ways: the agent's packets reach the gateway,
// and at the hang-up the service reports that the caller's voice arrived.
TEST(CallProcess, DeliveredCallAnsweredTalkedAndHungUp)
{
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "AutoOffhook" : "answer command");
        session s(automatic ? "auto_answer" : "answer");
        if (automatic) s.write_config("[OutDialMode]\nAutoOffhook=1\n");
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.deliver());
        ASSERT_TRUE(s.wait_event_starting("event 6 eventidOnCallDelivered: \"call-"));
        ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
        if (!automatic) {
            ASSERT_TRUE(s.command("answer"));
        }
        ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
        ASSERT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_CONNECT_SUCC</LC>\" | 0"));
        const auto heard = s.sim->gateway().wait_until([](const media_endpoint::counts& c) { return c.rtp >= 50; }, e2e::kProcessWait);
        EXPECT_GE(heard.rtp, 50);
        // A program the service started in a call would hold none of its files (logs, recordings, the
        // sound libraries' notes) or sockets.
        EXPECT_EQ(inherited_handles::opened_by(s.c.service_pid()), std::vector<std::string>{});

        ASSERT_TRUE(s.command("hangup"));
        EXPECT_TRUE(s.wait_event_starting("event 5 eventidOnClientStateChange: 7"));
        EXPECT_TRUE(s.box.wait_for_log("audio_stream有收到网关的语音包!"));
        const std::vector<std::pair<int32_t, int32_t>> expected = {
            {7, quorvex::Type_Client_AgentCallReceived},
            {7, quorvex::Type_Client_AgentAnswerCall},
            {7, quorvex::Type_Client_AgentHangupCall},
        };
        // The call's messages among the rest (log-outs, heart beats).
        auto at_ustate = s.kinds(roles::user_state);
        at_ustate.erase(std::remove_if(at_ustate.begin(), at_ustate.end(),
                                       [&](const auto& k) {
                                           return std::find(expected.begin(), expected.end(), k) == expected.end();
                                       }),
                        at_ustate.end());
        EXPECT_EQ(at_ustate, expected);
        ASSERT_TRUE(s.command("exit"));
        int status = -1;
        EXPECT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
    }
}

// The customer hangs up first: the ACD's release ends the call; no hang-up request goes out.
TEST(CallProcess, CustomerHangsUpFirst)
{
    session s("customer_first");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.deliver());
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 2"));
    ASSERT_TRUE(s.command("answer"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    ASSERT_TRUE(s.sim->release_call("7001"));
    EXPECT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 7"));
    EXPECT_TRUE(s.sim->get(roles::user_state).received({7, quorvex::Type_Client_AgentHangupCall}).empty());
    ASSERT_TRUE(s.command("exit"));
    int status = -1;
    EXPECT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
}

}  // namespace
