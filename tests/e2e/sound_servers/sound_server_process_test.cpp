// The service on the user's own PulseAudio server (null sinks, reached through ALSA's default
// device), as a desktop runs it: the server is killed during a call. The agent is told the sound
// device failed, the call goes on sending, the hang-up returns, the agent stays logged in, the next
// call has its streams on the server started again, and the service exits with status 0.

#include "e2e/sound_calls.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(SoundServerProcess, APulseAudioServerKilledInACallLeavesTheAgentInServiceAndTheExitClean)
{
    if (!sound_servers::pulse_server::installed())
        GTEST_SKIP() << "pulseaudio and pactl are not installed: scripts/bootstrap installs them";
    sound_servers::pulse_server pulse;
    ASSERT_TRUE(pulse.start());
    e2e::sound_session s("pulse_lost");
    ASSERT_TRUE(s.start_logged_in(pulse.env()));

    ASSERT_TRUE(s.answered_call());
    ASSERT_TRUE(sound_servers::becomes_true([&] { return pulse.has_our_stream(); }, e2e::kCardRuns));
    pulse.stop(SIGKILL);
    EXPECT_TRUE(s.wait_event(e2e::kSoundDeviceStopped));
    EXPECT_TRUE(s.box.wait_for_log("the sound device stopped calling back"));
    EXPECT_TRUE(s.keeps_sending());
    ASSERT_TRUE(s.hung_up_at_once());

    ASSERT_TRUE(pulse.start());
    ASSERT_TRUE(s.ready_again());
    ASSERT_TRUE(s.answered_call());
    EXPECT_TRUE(sound_servers::becomes_true([&] { return pulse.has_our_stream(); }, e2e::kCardRuns));
    ASSERT_TRUE(s.hung_up_at_once());

    pulse.stop(SIGKILL);
    EXPECT_TRUE(s.exits_cleanly());
}

}  // namespace
