#include "service/actions/call_control.h"
#include "service/media/audio_stream.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/login_flow_support.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvex;
using namespace platform_sim;
using namespace std::chrono_literals;

struct call_flow : session_test::login_fixture {
    call_flow()
    {
        link_frame_writer init(Class_FuncCall, dispidInitialize, "Initialize");
        init.put_text("1234567");
        agent->dispatch(nullptr, Class_FuncCall, dispidInitialize, init.data(), init.size(), htonl(INADDR_LOOPBACK),
                        agent->control_port);
    }

    // Runs the loop with the test's timers moving at about real speed. An answer right after the login
    // waits for the sound library's first listing (up to 5 s on a busy machine): the bound leaves room.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15000ms)
    {
        auto last = std::chrono::steady_clock::now();
        return pump_until(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                timers.advance(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
                last = now;
                return done();
            },
            limit);
    }

    // The agent logs in; the ACD then delivers a gateway caller's call and the phone rings.
    void ring()
    {
        agent->calls = std::make_shared<call_control>();
        call_login();
        ASSERT_TRUE(logged_in());
        scripted_call call;
        call.agent = sim_test::test_agent().agent;
        ASSERT_TRUE(sim->deliver_call(call));
        ASSERT_TRUE(run_until([this] { return agent->agent_state == Ringing; }, 6000ms));
    }
};

// A gateway caller answered by command: the order of what each server receives, the agent's states,
// and voice both ways over the direct path: the agent's packets reach the gateway, and the caller's
// tone, answered packet for packet, is heard loud on the agent's side.
TEST(PlatformCall, GatewayCallAnsweredAndHungUp)
{
    call_flow f;
    f.sim->gateway().set_tone(440);
    f.ring();
    EXPECT_TRUE(f.wait_count(roles::user_state, Class_Client, Type_Client_AgentCallReceived, 1));
    f.call(dispidActionOffHook);
    ASSERT_TRUE(f.run_until([&] { return f.agent->agent_state == Talking && !f.agent->get_current_action(); }));
    EXPECT_EQ(f.count(roles::user_state, Class_Client, Type_Client_AgentAnswerCall), 1u);
    EXPECT_TRUE(f.has_event("event 5 eventidOnClientStateChange: 2"));
    EXPECT_TRUE(f.has_event("event 5 eventidOnClientStateChange: 4"));

    const auto stream = f.agent->get_active_call()->get_audio_stream();
    ASSERT_NE(stream, nullptr);
    const auto seen = f.sim->gateway().wait_until([](const media_endpoint::counts& c) { return c.rtp >= 10; }, 5000ms);
    EXPECT_GE(seen.rtp, 10);
    EXPECT_TRUE(f.run_until([&] { return stream->is_media_flowing(); }, 5000ms));

    f.call(dispidActionOnHook);
    ASSERT_TRUE(f.wait_count(roles::user_state, Class_Client, Type_Client_AgentHangupCall, 1));
    ASSERT_TRUE(f.run_until([&] { return !f.agent->is_in_call_state() && !f.agent->get_current_action(); }));
    EXPECT_EQ(f.agent->get_active_call(), nullptr);
}

// The customer hangs up first: the ACD's release ends the call without a hang-up request.
TEST(PlatformCall, CustomerHangsUpFirst)
{
    call_flow f;
    f.ring();
    f.call(dispidActionOffHook);
    ASSERT_TRUE(f.run_until([&] { return f.agent->agent_state == Talking && !f.agent->get_current_action(); }));
    ASSERT_TRUE(f.sim->release_call(sim_test::test_agent().agent));
    ASSERT_TRUE(f.run_until([&] { return !f.agent->is_in_call_state() && !f.agent->get_current_action(); }));
    EXPECT_EQ(f.count(roles::user_state, Class_Client, Type_Client_AgentHangupCall), 0u);
}

// Logging out while talking hangs the call up first: the hang-up request goes out, its answer is not
// awaited, and the logout follows.
TEST(PlatformCall, LogoutWhileTalkingHangsUpFirst)
{
    call_flow f;
    f.ring();
    f.call(dispidActionOffHook);
    ASSERT_TRUE(f.run_until([&] { return f.agent->agent_state == Talking && !f.agent->get_current_action(); }));
    f.call(dispidActionLogout);
    ASSERT_TRUE(f.wait_count(roles::user_state, Class_Client, Type_Client_AgentHangupCall, 1));
    ASSERT_TRUE(f.wait_count(roles::acd, Class_Client, Type_Client_AgentLogout, 1));
    EXPECT_TRUE(f.run_until([&] { return f.agent->agent_state == NoLogin; }));
}

}  // namespace
