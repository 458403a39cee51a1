// A call's voice through a real JACK server of the user's with long periods (2048 and 8192 frames at
// 48 kHz): a steady tone from the far end, paced as a network would bring it, is recorded at the
// port PortAudio plays to. The tone arrives whole (no runs of exact zeros inside it, as a ring run dry
// leaves, but for a stall or two of a busy machine), and lasts at the port as long as it was sent:
// the delay did not grow while it played.

#include "standins/voice_engine/g711.h"
#include "standins/voice_engine/rtp_packet.h"

#include "engine_fixture.h"
#include "support/jack_ports.h"
#include "support/sound_servers.h"
#include "support/users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr int kServerRate = 48000;
constexpr int kEngineRate = 8000;
constexpr int kPacketSamples = 160;  // 20 ms of PCMA
constexpr auto kPacketTime = 20ms;
constexpr int kLeadPackets = 50;     // a second of near silence before the tone: the device settles
constexpr int kTonePackets = 200;    // four seconds of tone
constexpr int kTailPackets = 50;     // and a second after it
constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 8000;
constexpr float kToneThreshold = 0.1f;  // of full scale: the tone's samples above it, PCMA's silence below
constexpr size_t kLongestZeroRun = 16;  // a resampled tone meets an exact zero alone, a dry ring in runs
// A busy machine stalls the engine's thread now and then, and a run may meet more stalls than that:
// it is played again. A ring run dry each period leaves dozens in every run.
constexpr size_t kMostZeroRuns = 2;
constexpr int kRuns = 3;
constexpr double kMostDelayChange = 0.15;  // seconds, over the tone's four
// Users of these tests' own when they run as root (jackd's files are named after the user).
constexpr uid_t kPeriodUser = test_users::kOtherUser - 12;

enum outcome {
    kAllWell = 0,
    kServerDidNotStart,
    kNoRecorder,
    kNoJackDevice,
    kNoPlayoutPort,
    kToneMissing,
    kZerosInsideTheTone,
    kDelayChanged,
};

const char* describe(int status)
{
    switch (status) {
    case kAllWell: return "all well";
    case kServerDidNotStart: return "jackd did not start";
    case kNoRecorder: return "the test's recording client did not open";
    case kNoJackDevice: return "the server's device \"system\" is not listed";
    case kNoPlayoutPort: return "PortAudio's playout port did not appear";
    case kToneMissing: return "the tone did not reach the port";
    case kZerosInsideTheTone: return "runs of exact zeros inside the tone";
    case kDelayChanged: return "the tone lasted longer or shorter at the port than it was sent: the delay moved";
    default: return "the child hung or failed";
    }
}

int playout_device(voe_test::test_engine& e, const std::string& name)
{
    int count = 0;
    e.hardware->GetNumOfPlayoutDevices(count);
    for (int i = 0; i < count; ++i) {
        char text[128] = {}, guid[128] = {};
        if (e.hardware->GetPlayoutDeviceName(i, text, guid) == 0 && name == text) return i;
    }
    return -1;
}

// The far end: PCMA packets, one each 20 ms on the clock, the tone between near silence; the seconds
// from the tone's first packet to the end of its last.
double send_tone(webrtc::VoENetwork* network, int channel)
{
    uint8_t packet[webrtc::voe::kRtpHeaderBytes + kPacketSamples];
    webrtc::voe::rtp_header header;
    header.payload_type = 8;
    header.ssrc = 0x5eed;
    const auto begun = steady::now();
    steady::time_point tone_from{}, tone_to{};
    for (int i = 0; i < kLeadPackets + kTonePackets + kTailPackets; ++i) {
        const bool tone = i >= kLeadPackets && i < kLeadPackets + kTonePackets;
        for (int s = 0; s < kPacketSamples; ++s) {
            const double t = static_cast<double>(i * kPacketSamples + s) / kEngineRate;
            const double value = tone ? kToneAmplitude * std::sin(2 * M_PI * kToneHz * t) : 0;
            packet[webrtc::voe::kRtpHeaderBytes + s] = webrtc::voe::alaw_encode(static_cast<int16_t>(value));
        }
        webrtc::voe::write_rtp_header(header, packet);
        std::this_thread::sleep_until(begun + i * kPacketTime);
        network->ReceivedRTPPacket(channel, packet, sizeof packet);
        if (i == kLeadPackets) tone_from = steady::now();
        if (tone) tone_to = steady::now() + kPacketTime;
        ++header.sequence;
        header.timestamp += kPacketSamples;
    }
    std::this_thread::sleep_for(1s);  // the tail through the device's buffers
    return std::chrono::duration<double>(tone_to - tone_from).count();
}

// The tone as the port got it: its runs of exact zeros and how long it lasted there.
struct heard {
    size_t zero_runs = 0;
    double seconds = 0;
};

heard listen_to(const std::vector<float>& samples)
{
    const auto loud = [](float v) { return std::fabs(v) > kToneThreshold; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    heard h;
    if (first >= last) return h;
    h.seconds = static_cast<double>(last - first) / kServerRate;
    size_t run = 0;
    for (auto it = first; it != last; ++it) {
        run = *it == 0.0f ? run + 1 : 0;
        if (run == kLongestZeroRun) ++h.zero_runs;
    }
    return h;
}

int tone_through(const sound_servers::jack_server& server)
{
    jack_ports::recorder recorder(server.name(), static_cast<size_t>(kServerRate) * 12);
    if (!recorder.ok()) return kNoRecorder;
    webrtc::voe::choose_audio_device(webrtc::voe::device_choice::sound_card);
    voe_test::test_engine e;
    const int device = playout_device(e, "system");
    if (device < 0 || e.hardware->SetPlayoutDevice(device) != 0) return kNoJackDevice;
    const int channel = e.base->CreateChannel();
    e.base->StartReceive(channel);
    e.base->StartPlayout(channel);
    int outcome = kAllWell;
    if (!recorder.connect("^PortAudio.*:out")) outcome = kNoPlayoutPort;
    const double sent = outcome == kAllWell ? send_tone(e.network, channel) : 0;
    const heard h = listen_to(recorder.samples());
    e.base->StopPlayout(channel);
    e.base->DeleteChannel(channel);
    std::printf("period %s: tone sent for %.3f s, heard for %.3f s at the port, %zu runs of zeros inside\n",
                server.dummy_options().back().c_str(), sent, h.seconds, h.zero_runs);
    std::fflush(stdout);  // the child ends with _exit
    if (outcome != kAllWell) return outcome;
    if (h.seconds < sent / 2) return kToneMissing;
    if (h.zero_runs > kMostZeroRuns) return kZerosInsideTheTone;
    if (std::fabs(h.seconds - sent) > kMostDelayChange) return kDelayChanged;
    return kAllWell;
}

TEST(JackPeriods, ATonePlaysWholeWithAFlatDelayAtLongPeriods)
{
    if (!sound_servers::jack_server::installed()) GTEST_SKIP() << sound_servers::jack_server::kNotInstalled;
    for (const char* period : {"2048", "8192"}) {
        SCOPED_TRACE(std::string("period of ") + period + " frames");
        int status = kZerosInsideTheTone;
        for (int run = 0; run < kRuns && (status == kZerosInsideTheTone || status == kDelayChanged); ++run) {
            const pid_t child = test_users::start_as(test_users::other_user(kPeriodUser), [&] {
                sound_servers::jack_server server(std::string("orvantel_period_") + period,
                                                  {"-r", std::to_string(kServerRate), "-p", period});
                sound_servers::set_environment(server.env());
                if (!server.start()) return int{kServerDidNotStart};
                const int outcome = tone_through(server);
                server.let_go();  // the engine closes its card after it ended: the server ends after that
                return outcome;
            }, 120);
            status = test_users::finish(child);
        }
        EXPECT_EQ(status, kAllWell) << describe(status);
    }
}

}  // namespace
