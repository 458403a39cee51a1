// The service on the user's own PulseAudio server (null sinks, reached through ALSA's default
// device), as a desktop runs it: the server is killed during a call. The agent is told the sound
// device failed, the call goes on sending, the hang-up returns, the agent stays logged in, the next
// call has its streams on the server started again, and the service exits with status 0.

#include "e2e/service_session.h"

#include "support/sound_servers.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using namespace platform_sim;

namespace {

constexpr auto kCardRuns = 20s;
// Packets the agent sends in a few seconds of a call, with room for a busy machine.
constexpr int kMorePackets = 50;

struct session : e2e::service_session {
    session() : service_session("pulse_lost", 440) {}

    bool start_beside(const sound_servers::server& server)
    {
        std::vector<std::string> env = box.env();
        for (const std::string& setting : server.env()) env.push_back(setting);
        return c.open() && c.start_service(QUORVEX_PROGRAM, env) && c.wait_for_heart_beats(1, e2e::kProcessWait) &&
               c.initialize();
    }
    bool answered_call()
    {
        scripted_call call;
        call.agent = "7001";
        return sim->deliver_call(call) && wait_event("event 5 eventidOnClientStateChange: 2") && command("answer") &&
               wait_event("event 5 eventidOnClientStateChange: 4");
    }
    bool hung_up() { return command("hangup") && wait_event_starting("event 5 eventidOnClientStateChange: 7"); }
    bool keeps_sending()
    {
        const int before = sim->gateway().seen().rtp;
        return sim->gateway()
                   .wait_until([&](const media_endpoint::counts& c) { return c.rtp >= before + kMorePackets; },
                               e2e::kProcessWait)
                   .rtp >= before + kMorePackets;
    }
};

TEST(SoundServerProcess, APulseAudioServerKilledInACallLeavesTheAgentInServiceAndTheExitClean)
{
    if (!sound_servers::pulse_server::installed())
        GTEST_SKIP() << "pulseaudio and pactl are not installed: scripts/bootstrap installs them";
    sound_servers::pulse_server pulse;
    ASSERT_TRUE(pulse.start());
    session s;
    ASSERT_TRUE(s.start_beside(pulse));
    ASSERT_TRUE(s.command("login acme 7001 s3cret " + s.sim->get(roles::redirect).address()));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));

    ASSERT_TRUE(s.answered_call());
    ASSERT_TRUE(sound_servers::becomes_true([&] { return pulse.has_our_stream(); }, kCardRuns));
    pulse.stop(SIGKILL);
    EXPECT_TRUE(s.wait_event("event 8 eventidOnChatMsgDelivered: \"system\" | \"<LC>STRING_SOUND_DEVICE_STOPPED</LC>\" | 0"));
    EXPECT_TRUE(s.box.wait_for_log("the sound device stopped calling back"));
    EXPECT_TRUE(s.keeps_sending());
    ASSERT_TRUE(s.hung_up());

    ASSERT_TRUE(pulse.start());
    ASSERT_TRUE(s.command("ready"));
    ASSERT_TRUE(s.wait_event("event 5 eventidOnClientStateChange: 1"));
    ASSERT_TRUE(s.answered_call());
    EXPECT_TRUE(sound_servers::becomes_true([&] { return pulse.has_our_stream(); }, kCardRuns));
    ASSERT_TRUE(s.hung_up());

    pulse.stop(SIGKILL);
    ASSERT_TRUE(s.command("exit"));
    int status = -1;
    EXPECT_TRUE(s.c.wait_for_exit(e2e::kProcessWait, status));
    EXPECT_EQ(status, 0);
}

}  // namespace
