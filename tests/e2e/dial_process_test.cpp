/*
 * Runs outbound dials through a service process against a simulated platform and checks both
 * sides: the event lines that reach the control and the messages the platform's roles recorded. A
 * test prepares its configuration or platform first, then starts the service, logs in, dials and
 * exits, since what it prepares has to be in place before the step that uses it. Commands and
 * events are plain text, so an expected event must match the service's wording exactly. Platform
 * records may trail the events, which is why state requests are polled before they are compared as
 * a list.
 */
#include "e2e/service_session.h"

#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/msg_numbers.h"
#include "tools/platform_sim/sim_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

// The requests recorded by the platform are compared with this value, so the number has to pass
// through the service unchanged.
constexpr const char* kCustomer = "13900001111";

struct session : e2e::service_session {
    explicit session(const char* name) : service_session(name, 440) {}

    // Called before start(), so that the file is already there when the service comes up.
    void write_config(const std::string& text)
    {
        // The first entry of env() is "ORVANTEL_COMMON_DOCUMENTS=" followed by the path. The name
        // has 25 characters and the equals sign makes 26, so substr(26) leaves the path alone.
        // Renaming or reordering that entry breaks this offset.
        const std::filesystem::path folder = std::filesystem::path(box.env()[0].substr(26)) / "Orvantel";
        // The sandbox creates only run/, and an ofstream does not create missing folders.
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Config.ini") << text;
    }

    // The login is sent to the simulated redirect role; the wait for state 1 is skipped when the
    // command itself fails.
    bool logged_in()
    {
        return command("login acme 7001 s3cret " + sim->get(roles::redirect).address()) &&
               wait_event("event 5 eventidOnClientStateChange: 1");
    }

    // Whether the last state asked for becomes the given one: the platform records a request as it
    // answers it, so the record may trail the event that the answer caused.
    bool asked_last(int32_t state)
    {
        const auto end = std::chrono::steady_clock::now() + e2e::kProcessWait;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<int32_t> states = asked_states();
            // back() on an empty list is undefined, so the emptiness test has to come first.
            if (!states.empty() && states.back() == state) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The agent states the service asked the ACD for, in order.
    std::vector<int32_t> asked_states()
    {
        std::vector<int32_t> states;
        // A recorded message whose body is not of the expected type is skipped, so the list holds
        // only states that were really read from a request.
        for (const auto& m : sim->get(roles::acd).received({quorvex::Class_Client, quorvex::Type_Client_AgentQueryState}))
            if (const auto* q = m.as<SIPCCMsg_Client_AgentQueryState>()) states.push_back(q->agentState);
        return states;
    }
};

// The agent dials the customer, the gateway rings and the customer answers: every step in order,
// the events at the control, voice both ways, and the agent's hang-up.
TEST(DialProcess, CustomerAnswersTalksAndTheAgentHangsUp)
{
    session s("dial");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.logged_in());
    ASSERT_TRUE(s.command(std::string("dial ") + kCustomer));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 6"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 10"));
    ASSERT_TRUE(s.wait_event_starting("event 19 eventidOnAgentOutdialConf: \"call-"));
    ASSERT_TRUE(s.wait_event("event 4 eventidOnAgentMakeCallConf: 3"));
    ASSERT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_WAIT_ANSWER</LC>\" | 0"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    ASSERT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_CONNECT_SUCC</LC>\" | 0"));
    ASSERT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"\""));

    // The wait returns the counts, not a yes or no, so the threshold is checked again below; that
    // is what reports a wait that ran out.
    const auto heard = s.sim->gateway().wait_until([](const media_endpoint::counts& c) { return c.rtp >= 50; },
                                                   e2e::kProcessWait);
    EXPECT_GE(heard.rtp, 50);
    // Polling for the final 4 first lets the record catch up; only then can the whole list be
    // compared for order and for extra requests.
    ASSERT_TRUE(s.asked_last(4));
    EXPECT_EQ(s.asked_states(), (std::vector<int32_t>{6, 10, 4}));

    const auto make_call = s.sim->get(roles::user_state).received({7, quorvex::Type_Client_AgentMakeCall});
    ASSERT_EQ(make_call.size(), 1u);
    const auto* request = make_call[0].as<SIPCCMsg_Client_AgentMakeCall>();
    // Stops the test here if the body has another type, before the pointer is used.
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->calledNum.value_or(""), kCustomer);
    EXPECT_EQ(request->targetType, 2);
    // Exactly one of each: a repeated request would fail here even though the call itself went
    // through.
    EXPECT_EQ(s.sim->get(roles::user_state).received({7, quorvex::Type_Client_AgentMakeCall2}).size(), 1u);
    EXPECT_EQ(s.sim->get(roles::gateway_manager).received({7, quorvex::Type_Client_QueryGW}).size(), 1u);

    ASSERT_TRUE(s.command("hangup"));
    EXPECT_TRUE(s.wait_event_starting("event 5 eventidOnClientStateChange: 7"));
    // The log text says that audio_stream received the gateway's voice packets. With the packets
    // counted at the gateway above, this covers both directions.
    EXPECT_TRUE(s.box.wait_for_log("audio_stream有收到网关的语音包!"));

    // A second dial through the same gateway uses what the first one's probe found.
    const int probes = s.sim->gateway().seen().probes;
    // At least one probe must have been seen, or the equality after the second dial would also
    // hold for 0 and 0 and prove nothing.
    EXPECT_GE(probes, 1);
    ASSERT_TRUE(s.command("unprocess"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));
    ASSERT_TRUE(s.command(std::string("dial ") + kCustomer));
    ASSERT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_CONNECT_SUCC</LC>\" | 0"));
    EXPECT_EQ(s.sim->gateway().seen().probes, probes);
    ASSERT_TRUE(s.command("exit"));
    int status = -1;
    EXPECT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
}

// Each refusal reaches the control as its text, the agent goes back to state 6, and the dial ends
// with event 17; nothing of the refused dial is sent on.
TEST(DialProcess, RefusalsReachTheControl)
{
    // One refused dial: what to configure, how the platform is made to refuse, and the event
    // expected at the control.
    struct refusal {
        const char* name;
        // Contents of Config.ini; an empty string means that no file is written.
        const char* config;
        std::function<void(platform_sim::platform&)> script;
        const char* text;  // the event that tells the agent
    };
    const refusal cases[] = {
        {"empty_gateway", "",
         [](platform_sim::platform& p) {
             // Replaces the answer to the gateway query with one that carries a failure cause and
             // no gateway.
             p.get(roles::gateway_manager).override_answer({7, quorvex::Type_Client_QueryGW}, [](const received_message&) {
                 auto conf = std::make_shared<SIPCCMsg_Gateway_QueryGWConf>();
                 conf->failedCause = "号码无效";
                 return std::vector<outgoing>{{conf, nullptr}};
             });
         },
         "event 8 eventidOnChatMsgDelivered: \"system\" | "
         "\"<LC>STRING_CALL_FAIL</LC>:<LC>STRING_AREACODE_NO_ERROR</LC>\" | 0"},
        {"area_refused", "[OutDialMode]\nOutDialMobileGetAreaCode=1\n",
         [](platform_sim::platform& p) {
             // This query is the one the configuration above switches on. The mixed-case spelling
             // in the expected event is matched literally, so it must stay the same as the
             // service's text.
             p.get(roles::area_code).override_answer({40, quorvex::Type_AreaCode_AreaQuery}, [](const received_message&) {
                 auto answer = std::make_shared<SIPCCMsg_AreaAnswer>();
                 answer->iDialAuthorize = 1;
                 return std::vector<outgoing>{{answer, nullptr}};
             });
         },
         "event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_NO_IN_REDlIST</LC>\" | 0"},
        {"call_failed", "",
         [](platform_sim::platform& p) {
             // The request arrives at the user-state role but the failure is sent through the ACD,
             // hence the role beside the message. Capturing the reference binds to the role
             // itself, so the handler stays valid after this script returns.
             role& acd = p.get(roles::acd);
             p.get(roles::user_state)
                 .override_answer({7, quorvex::Type_Client_AgentMakeCall2}, [&acd](const received_message&) {
                     auto failed = std::make_shared<SIPCCMsg_ACD_CallUserFailed>();
                     failed->failedCause = 2;
                     return std::vector<outgoing>{{failed, &acd}};
                 });
         },
         "event 8 eventidOnChatMsgDelivered: \"system\" | "
         "\"<LC>STRING_CALL_FAIL</LC>:<LC>STRING_USER_NOEXIST</LC>\" | 0"},
    };
    // Each case gets its own session and platform, so an overridden answer cannot leak into the
    // next. A failed ASSERT leaves the whole test, and the remaining cases do not run.
    for (const refusal& r : cases) {
        SCOPED_TRACE(r.name);
        session s(r.name);
        if (*r.config != '\0') s.write_config(r.config);
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(s.logged_in());
        // Applied after the login and before the dial, so only the dial meets the changed answers.
        r.script(*s.sim);
        ASSERT_TRUE(s.command(std::string("dial ") + kCustomer));
        EXPECT_TRUE(s.wait_event(r.text));
        EXPECT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"\""));
        EXPECT_TRUE(s.asked_last(6));
        // One is allowed because in call_failed the refusal is itself the answer to this message;
        // a second one would mean that the dial was tried again.
        EXPECT_TRUE(s.sim->get(roles::user_state).received({7, quorvex::Type_Client_AgentMakeCall2}).size() <= 1u);
        ASSERT_TRUE(s.command("exit"));
        int status = -1;
        EXPECT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
    }
}

// The dial-check service names the number forbidden: event 18 type 26 with its code, and the dial
// goes no further than the check.
TEST(DialProcess, ForbiddenByTheDialCheckService)
{
    // Uses the base session because this test needs a platform of its own, with the dial check
    // turned on for the agent. It is put in place before start() and the login.
    e2e::service_session s("dial_forbidden", 440);
    platform_config config;
    agent_record agent = sim_test::test_agent();
    agent.login.dial_check = true;
    config.agents = {agent};
    // The same code comes back as the text of event 18 below.
    config.dial_check_code = 5;
    s.sim = sim_test::open_platform(config);
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.command("login acme 7001 s3cret " + s.sim->get(roles::redirect).address()));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));
    ASSERT_TRUE(s.command("dial " + std::string(65, '1')));  // too long: refused before any request
    ASSERT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"\""));
    // The refused number must not have reached the check service, so the request awaited below can
    // only come from the second dial.
    EXPECT_TRUE(s.sim->dial_check().requests().empty());

    // The platform's rules judge "+" and "-"; the number reaches the service as one query value.
    std::this_thread::sleep_for(3100ms);  // the dial window
    ASSERT_TRUE(s.command("dial +86-10-87654321&x=1"));
    const auto target = s.sim->dial_check().wait_for_request(e2e::kProcessWait);
    ASSERT_TRUE(target.has_value());
    // In the query "+" becomes %2B, "&" becomes %26 and "=" becomes %3D, while "-" stays. Left as
    // it is, "&x=1" would be read as a second parameter and cut the number short.
    EXPECT_NE(target->find("phonenumber=%2B86-10-87654321%26x%3D1"), std::string::npos) << *target;
    EXPECT_TRUE(s.wait_event("event 18 eventidOnUserLoginInfo: 26 | \"5\""));
    EXPECT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"\""));
    // An allowed dial asks for a gateway, so an empty list shows that this one stopped at the
    // check.
    EXPECT_TRUE(s.sim->get(roles::gateway_manager).received({7, quorvex::Type_Client_QueryGW}).empty());
    ASSERT_TRUE(s.command("exit"));
    int status = -1;
    EXPECT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
}

// An agent on a bound phone: the gateway manager rings the agent's phone, then the customer; the
// service asks for states 10 and 4 and carries no voice.
TEST(DialProcess, ThroughTheBoundPhone)
{
    session s("dial_bound");
    // This setting selects the bound phone, and so the different path checked below.
    s.write_config("[LoginSettings]\nLoginType=1\n");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.logged_in());
    ASSERT_TRUE(s.command(std::string("dial ") + kCustomer));
    ASSERT_TRUE(s.wait_event_starting("event 19 eventidOnAgentOutdialConf: \"call-"));
    ASSERT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_CALLING</LC>\" | 0"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 4"));
    ASSERT_TRUE(s.wait_event(std::string("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_AND</LC> ") +
                             kCustomer + " <LC>STRING_S_CALL</LC>\" | 0"));
    ASSERT_TRUE(s.wait_event("event 17 eventidOnPreOutDialEnd: \"\""));
    ASSERT_TRUE(s.asked_last(4));
    // Without the 6 that comes first in a dial through the service's own audio, where the list is
    // 6, 10, 4.
    EXPECT_EQ(s.asked_states(), (std::vector<int32_t>{10, 4}));
    const auto dials = s.sim->get(roles::gateway_manager).received({7, quorvex::Type_Client_WebPSTNDial});
    ASSERT_EQ(dials.size(), 1u);
    const auto* dial = dials[0].as<SIPCCMsg_Client_WebPSTNDial>();
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->userPhoneNo, kCustomer);
    // The wait ends at the first voice packet, so a failure shows quickly; a passing run spends
    // the full 500 ms seeing none.
    EXPECT_EQ(s.sim->gateway().wait_until([](const media_endpoint::counts& c) { return c.rtp > 0; }, 500ms).rtp, 0);
    ASSERT_TRUE(s.command("exit"));
    int status = -1;
    EXPECT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
}

}  // namespace
