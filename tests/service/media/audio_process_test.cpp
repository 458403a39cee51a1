#include "service/media/audio_process.h"

#include "platform/test_support.h"
#include "service/foundation/ini_file.h"
#include "service/media/speech_taps.h"
#include "service/media/stream_param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

using namespace webrtc;

namespace {

constexpr int kMain = 0;
constexpr int kRec = 1;
constexpr int kSamples = 80;

// Sets both process-wide gains the way a stream's parameters do.
void set_gains(int mic_boost, int earphone_boost)
{
    test_support::temp_dir dir;
    test_support::scoped_env runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    test_support::write_file(dir.path() + "/c.ini", "[Sound]\nMicBoost=" + std::to_string(mic_boost) +
                                                        "\nEarphoneBoost=" + std::to_string(earphone_boost) + "\n");
    quorvex::ini_file ini(dir.path() + "/c.ini", dir.path() + "/none.ini");
    quorvex::stream_param param(ini);
}

class AudioProcessTest : public ::testing::Test {
protected:
    AudioProcessTest() { set_gains(0, 0); }  // both gains 2.0
    ~AudioProcessTest() override { quorvex::set_speech_taps(nullptr); }

    std::vector<int16_t> far_end(int16_t value, int count = kSamples)
    {
        std::vector<int16_t> frame(static_cast<size_t>(count), value);
        mixer.Process(kMain, kPlaybackPerChannel, frame.data(), count, 8000, false);
        return frame;
    }
    std::vector<int16_t> recording(int16_t value, int count = kSamples)
    {
        std::vector<int16_t> frame(static_cast<size_t>(count), value);
        mixer.Process(kRec, kRecordingPerChannel, frame.data(), count, 8000, false);
        return frame;
    }

    uint32_t now = 1000;
    audio_process mixer{nullptr, kMain, kRec, [this] { return now; }};
};

}  // namespace

// Registrations as the engine keeps them: one processor per (channel, type).
class fake_external_media : public VoEExternalMedia {
public:
    int Release() override { return 0; }
    int RegisterExternalMediaProcessing(int channel, ProcessingTypes type, VoEMediaProcess&) override
    {
        if (channel == refused_channel && type == refused_type) return -1;
        return registered.insert({channel, type}).second ? 0 : -1;
    }
    int DeRegisterExternalMediaProcessing(int channel, ProcessingTypes type) override
    {
        return registered.erase({channel, type}) == 1 ? 0 : -1;
    }

    int refused_channel = -1;
    ProcessingTypes refused_type = kPlaybackPerChannel;
    std::set<std::pair<int, int>> registered;
};

// A registration that fails part-way leaves nothing registered, so that the engine never calls a
// mixer after its stream freed it; a whole one is undone by stop(). The microphone and the call
// channel's outgoing audio are needed only for speech scripts: without them the mixer still starts.
TEST(AudioProcessRegistration, PartialRegistrationIsUndone)
{
    const struct {
        int channel;
        ProcessingTypes type;
        int started;
        size_t registered;
    } cases[] = {
        {-1, kPlaybackPerChannel, 0, 4},
        {kRec, kRecordingPerChannel, 1, 0},
        {kMain, kPlaybackPerChannel, 1, 0},
        {kMain, kRecordingPerChannel, 0, 3},
    };
    for (const auto& c : cases) {
        fake_external_media engine;
        engine.refused_channel = c.channel;
        engine.refused_type = c.type;
        audio_process mixer(&engine, kMain, kRec);
        EXPECT_EQ(mixer.start(), c.started) << c.channel;
        EXPECT_EQ(engine.registered.size(), c.registered) << c.channel;
        mixer.stop();
        EXPECT_TRUE(engine.registered.empty()) << c.channel;
    }
}

TEST(MixSamples, GoldenValues)
{
    const struct {
        int16_t a, b, mixed;
    } cases[] = {{32767, 32767, 32767}, {32767, -32768, 32767}, {-32768, -32768, -32766},
                 {-1, -1, -1},          {1000, -1000, 30},      {0, 1234, 1234}, {-100, 100, 0}};
    for (const auto& c : cases) EXPECT_EQ(mix_samples(c.a, c.b), c.mixed) << c.a << " " << c.b;
}

TEST_F(AudioProcessTest, LoudFramesCount)
{
    far_end(1000);
    EXPECT_EQ(mixer.loud_frames(), 0);
    far_end(-1001);
    EXPECT_EQ(mixer.loud_frames(), 1);
}

TEST_F(AudioProcessTest, RecordingSilentUntilSixFramesWait)
{
    for (int i = 1; i <= 6; ++i) {
        far_end(100);
        EXPECT_EQ(recording(50), std::vector<int16_t>(kSamples, 0)) << "after far-end frame " << i;
    }
    // silence takes nothing from the queue
    EXPECT_EQ(mixer.queued_frames(), 6u);
    far_end(100);  // the seventh finds more than five queued
    EXPECT_TRUE(mixer.mixing());
    // the far end was doubled by the earphone gain: 50 mixed with 200
    EXPECT_EQ(recording(50)[0], mix_samples(50, 200));
}

TEST_F(AudioProcessTest, BurstIsCappedAndTrimmed)
{
    for (int i = 0; i < 12; ++i) far_end(static_cast<int16_t>(i + 1));
    EXPECT_EQ(mixer.queued_frames(), 11u);
    // trimmed to the last five (frames 7..11, gained x2), the first of them mixed
    EXPECT_EQ(recording(0)[0], 14);
    EXPECT_EQ(mixer.queued_frames(), 4u);
}

TEST_F(AudioProcessTest, PauseSwitchesMixingOffUntilTheQueueRefills)
{
    for (int i = 0; i < 7; ++i) far_end(100);
    ASSERT_TRUE(mixer.mixing());
    now += 600;
    recording(0);  // mixes one frame, then sees the pause
    EXPECT_FALSE(mixer.mixing());
    EXPECT_EQ(recording(50), std::vector<int16_t>(kSamples, 0));
    EXPECT_EQ(mixer.queued_frames(), 6u);  // not emptied
    far_end(100);                           // finds six queued
    EXPECT_TRUE(mixer.mixing());
}

TEST_F(AudioProcessTest, EmptyQueueMixesSilenceAndMismatchedFramesAreLeft)
{
    for (int i = 0; i < 7; ++i) far_end(100, 160);
    EXPECT_EQ(recording(33)[0], 33);  // a 160-sample far-end frame is not mixed into 80 samples
    while (mixer.queued_frames() > 0) recording(0, 160);
    EXPECT_EQ(recording(33, 160)[0], 33);  // five silent frames were queued and one mixed
    EXPECT_EQ(mixer.queued_frames(), 4u);
}

TEST_F(AudioProcessTest, GainsAreClamped)
{
    set_gains(4, 10);  // microphone x5, earphone x11
    EXPECT_EQ(far_end(3000)[0], 32767);
    EXPECT_EQ(far_end(-3)[0], -33);
    std::vector<int16_t> mic(kSamples, -7000);
    mixer.Process(kRec, kRecordingPreprocessing, mic.data(), kSamples, 8000, false);
    EXPECT_EQ(mic[0], -32768);
}

namespace {

class script_taps : public quorvex::speech_taps {
public:
    void push_customer_audio(const int16_t* s, int n) override { customer.insert(customer.end(), s, s + n); }
    void push_agent_audio(const int16_t* s, int n) override { agent.insert(agent.end(), s, s + n); }
    int read_local_audio(char* out, int bytes) override { return fill(out, bytes); }
    int read_call_audio(char* out, int bytes) override { return fill(out, bytes); }
    void stop_voice() override {}

    int fill(char* out, int bytes)
    {
        const int n = std::min(bytes, script_samples * 2);
        const std::vector<int16_t> s(static_cast<size_t>(n / 2), script_value);
        if (n > 0) std::memcpy(out, s.data(), static_cast<size_t>(n));
        return n;
    }

    int script_samples = 0;
    int16_t script_value = 0;
    std::vector<int16_t> customer, agent;
};

}  // namespace

TEST_F(AudioProcessTest, SpeechServicesHearBothSidesAndScriptsReplaceTheMicrophone)
{
    auto taps = std::make_shared<script_taps>();
    quorvex::set_speech_taps(taps);

    std::vector<int16_t> mic(kSamples, 10);
    mixer.Process(kRec, kRecordingPreprocessing, mic.data(), kSamples, 8000, false);
    EXPECT_EQ(mic[0], 20);
    EXPECT_EQ(taps->agent, mic);  // after the gain
    far_end(7);
    EXPECT_EQ(taps->customer, std::vector<int16_t>(kSamples, 7));  // before the gain

    // a script of 30 samples: the far end hears it in place of the first 30 microphone samples
    taps->script_samples = 30;
    taps->script_value = 1000;
    taps->agent.clear();
    std::fill(mic.begin(), mic.end(), 10);
    mixer.Process(kRec, kRecordingPreprocessing, mic.data(), kSamples, 8000, false);
    EXPECT_EQ(mic[0], 1600);
    EXPECT_EQ(mic[29], 1600);
    EXPECT_EQ(mic[30], 10);
    EXPECT_TRUE(taps->agent.empty());
    // and the agent hears it over the far end
    const std::vector<int16_t> heard = far_end(7);
    EXPECT_EQ(heard[0], mix_samples(14, 1000));
    EXPECT_EQ(heard[30], 14);
}

// The engine's echo canceller and noise suppressor work on the microphone between the mixer's
// pre-processing and the channels' outgoing audio, and take a script that the earpiece also plays
// for an echo: the script read with the microphone goes into both channels' outgoing frames again,
// unless the input is muted. The frame after the script ends carries what the engine made.
TEST_F(AudioProcessTest, ScriptReachesTheChannelsPastTheEnginesProcessing)
{
    auto taps = std::make_shared<script_taps>();
    quorvex::set_speech_taps(taps);
    for (int i = 0; i < 7; ++i) far_end(0);  // the recording channel mixes from here on
    const struct {
        bool muted;
        int16_t sent;
    } cases[] = {{false, 1600}, {true, 3}};
    for (const auto& c : cases) {
        mixer.set_input_mute(c.muted);
        taps->script_samples = kSamples;
        taps->script_value = 1000;
        std::vector<int16_t> mic(kSamples, 10);
        mixer.Process(kRec, kRecordingPreprocessing, mic.data(), kSamples, 8000, false);
        std::vector<int16_t> call(kSamples, 3);  // what the processing left of the script
        mixer.Process(kMain, kRecordingPerChannel, call.data(), kSamples, 8000, false);
        EXPECT_EQ(call, std::vector<int16_t>(kSamples, c.sent)) << c.muted;
        EXPECT_EQ(recording(3)[0], c.sent) << c.muted;  // mixed with the far end's silence

        taps->script_samples = 0;
        mixer.Process(kRec, kRecordingPreprocessing, mic.data(), kSamples, 8000, false);
        std::fill(call.begin(), call.end(), 3);
        mixer.Process(kMain, kRecordingPerChannel, call.data(), kSamples, 8000, false);
        EXPECT_EQ(call[0], 3) << c.muted;
    }
}
