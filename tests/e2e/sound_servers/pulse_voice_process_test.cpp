// The service on the user's own PulseAudio and PipeWire pulse servers (null sinks, reached through
// ALSA's default device), taking the platform's calls as an agent does: the voice both ways, RTP on
// the call's clock, each server killed or stopped at each moment a call meets it, a server started
// after the login, and many calls in a row.

#include "e2e/sound_server_runs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

using namespace std::chrono_literals;
using e2e::describe_run;
using sound_servers::microphone;
using sound_servers::pulse_options;
using sound_servers::pulse_protocol;

// Users of these tests' own when they run as root.
constexpr uid_t kVoiceUser = test_users::kOtherUser - 30;
constexpr unsigned kRunSeconds = 600;

// A pulse server's speaker is its null sink's monitor, recorded by parec afresh at each call.
class pulse_rig final : public e2e::sound_rig {
public:
    explicit pulse_rig(std::unique_ptr<pulse_protocol> server, bool tone) : server_(std::move(server)), tone_(tone) {}

    sound_servers::server& server() override { return *server_; }
    bool microphone_tone() const override { return tone_; }
    bool on_call() override
    {
        recording_ = server_->folder() + "/speaker_" + std::to_string(++calls_) + ".raw";
        return server_->record_speaker(recording_);
    }
    std::vector<int16_t> speaker(int& rate) override
    {
        rate = pulse_protocol::kRecordRate;
        std::ifstream in(recording_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    std::unique_ptr<pulse_protocol> server_;
    const bool tone_;
    std::string recording_;
    int calls_ = 0;
};

struct pulse_case {
    const char* name;
    bool pipewire;
    microphone mic;
    int mic_latency_ms;
    bool every_disruption;  // else the voice alone
};

bool installed(const pulse_case& c)
{
    return c.pipewire ? sound_servers::pipewire_server::installed()
                      : sound_servers::pulse_server::installed() && sound_servers::on_path("pacat");
}

std::unique_ptr<pulse_rig> make_rig(const pulse_case& c)
{
    pulse_options o;
    o.mic = c.mic;
    o.mic_hz = e2e::kAgentHz;
    o.mic_latency_ms = c.mic_latency_ms;
    std::unique_ptr<pulse_protocol> server;
    if (c.pipewire)
        server = std::make_unique<sound_servers::pipewire_server>(o, NSS_WRAPPER);
    else
        server = std::make_unique<sound_servers::pulse_server>(o);
    return std::make_unique<pulse_rig>(std::move(server), c.mic == microphone::fed_tone);
}

// The run of `body` on the case's server with the service beside it, in a child as the tests' user.
int run_on(const pulse_case& c, const std::function<int(e2e::server_run&)>& body, unsigned seconds = kRunSeconds)
{
    return e2e::run_in_child(kVoiceUser, [&] {
        auto rig = make_rig(c);
        e2e::server_run run(*rig, c.name, "");
        return body(run);
    }, seconds);
}

class PulseVoice : public testing::TestWithParam<pulse_case> {};

// Each server: a call with voice both ways, then (where the case says) the server killed and restarted,
// or stopped for 0.5, 1.5 and 5 s, mid-call, inside the open and right after a call's end, each followed
// by a call with voice; then the service exits with status 0.
TEST_P(PulseVoice, CallsHaveVoiceBothWaysThroughEveryTroubleOfTheServer)
{
    const pulse_case& c = GetParam();
    if (!installed(c)) GTEST_SKIP() << "the server's programs are not installed: scripts/bootstrap installs them";
    const int status = run_on(c, [&](e2e::server_run& run) {
        return e2e::run_cases(run, c.every_disruption ? e2e::every_disruption() : std::vector<e2e::disruption>{});
    });
    EXPECT_EQ(status, e2e::kRunWell) << describe_run(status);
}

std::string server_name(const testing::TestParamInfo<pulse_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(servers, PulseVoice,
                         testing::Values(pulse_case{"pulse_fed", false, microphone::fed_tone, 20, false},
                                         pulse_case{"pulse_idle_monitor", false, microphone::idle_monitor, 20, false},
                                         pulse_case{"pulse_740ms", false, microphone::fed_tone, 740, false},
                                         pulse_case{"pipewire_fed", true, microphone::fed_tone, 20, false}),
                         server_name);

// Each server's whole trouble table: the sound process that met the trouble is ended, and the next
// open starts a new one on the server continued or started again.
INSTANTIATE_TEST_SUITE_P(trouble, PulseVoice,
                         testing::Values(pulse_case{"pulse_fed", false, microphone::fed_tone, 20, true},
                                         pulse_case{"pipewire_fed", true, microphone::fed_tone, 20, true}),
                         server_name);

// A soak: calls in a row on each server with voice both ways, no loss, and the service's threads and
// memory flat. CI plays a few; a developer sets ORVANTEL_SOAK_CALLS=100 for the full count.
TEST_P(PulseVoice, SoakCallsInARowKeepVoiceThreadsAndMemory_FewInCiFullWithOrvantelSoakCalls)
{
    const pulse_case& c = GetParam();
    if (c.every_disruption) GTEST_SKIP() << "the trouble cases' server soaks in its voice-only case";
    if (!installed(c)) GTEST_SKIP() << "the server's programs are not installed: scripts/bootstrap installs them";
    // An engine fault still open: with the speaker's idle monitor as the microphone, the second call's
    // streams run but the caller's tone never reaches the speaker.
    if (c.mic == microphone::idle_monitor) GTEST_SKIP() << "the second call on an idle monitor is silent: an open engine fault";
    const int calls = e2e::soak_calls();
    const int status = run_on(c, [&](e2e::server_run& run) { return e2e::calls_in_a_row(run, calls); },
                              kRunSeconds + 30 * static_cast<unsigned>(calls));
    EXPECT_EQ(status, e2e::kRunWell) << describe_run(status);
}

// The service's sound process stopped, killed, and crashed in turn mid-call, on one server: each
// call goes on, the agent is told, and the next call has voice; then the service exits with status 0.
TEST(PulseVoiceSoundProcess, ASoundProcessThatHangsOrCrashesMidCallLeavesTheCallGoingAndTheNextWithVoice)
{
    const pulse_case c{"pulse_sound_process", false, microphone::fed_tone, 20, false};
    if (!installed(c)) GTEST_SKIP() << "pulseaudio, pactl and pacat are not installed: scripts/bootstrap installs them";
    const int status = run_on(c, [](e2e::server_run& run) {
        int outcome = run.start();
        for (const int signal : {SIGSTOP, SIGKILL, SIGSEGV}) {
            if (outcome != e2e::kRunWell) break;
            outcome = run.meet_sound_process_fault(signal);
            if (outcome != e2e::kRunWell) std::printf("failed: the sound process given signal %d\n", signal);
        }
        return outcome == e2e::kRunWell ? run.exit() : outcome;
    });
    EXPECT_EQ(status, e2e::kRunWell) << describe_run(status);
}

// A server the user starts after logging in (a desktop's server that comes up late) carries the next
// call.
TEST(PulseVoiceLate, AServerStartedAfterTheLoginCarriesTheNextCall)
{
    const pulse_case c{"pulse_late", false, microphone::fed_tone, 20, false};
    if (!installed(c)) GTEST_SKIP() << "pulseaudio, pactl and pacat are not installed: scripts/bootstrap installs them";
    const int status = run_on(c, [](e2e::server_run& run) {
        int outcome = run.start_before_the_server();
        if (outcome == e2e::kRunWell) outcome = run.call_with_voice();
        return outcome == e2e::kRunWell ? run.exit() : outcome;
    });
    EXPECT_EQ(status, e2e::kRunWell) << describe_run(status);
}

}  // namespace
