/*
 * Drives the call sounds against a fake output device and checks which sound is requested, whether
 * it loops and what happens when a request fails. The fake logs plays and stops in one list, so
 * the tests read order and count from it. Sounds come from built-in data, from a ring file in the
 * given folder or from the key tone images.
 */
#include "service/media/play_sound.h"

#include "platform/test_support.h"
#include "service/media/builtin_sounds.h"
#include "service/media/dtmf_tone_buffers.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvex;

namespace {

// Remembers what was asked of the device; can refuse every sound.
class recording_output : public sound_output {
public:
    // The request is logged before the answer is given, so a refused sound still counts as a call.
    bool play(std::shared_ptr<const pcm_sound> sound, bool loop) override
    {
        calls.push_back({sound, loop});
        return !refuse;
    }
    void stop() override { calls.push_back({nullptr, false}); }
    void prepare() override {}

    struct call {
        std::shared_ptr<const pcm_sound> sound;  // null: a stop
        bool loop;
    };
    std::vector<call> calls;
    bool refuse = false;
};

}  // namespace

TEST(CallSounds, KindsPlayTheirSounds)
{
    // The first two kinds repeat until something stops them, while the other three play once.
    const struct {
        int kind;
        int builtin;
        bool loop;
    } cases[] = {{1, kBuiltinRingBack, true}, {2, kBuiltinQueue, true},      {4, kBuiltinReleased, false},
                 {5, kBuiltinNotice, false},  {6, kBuiltinConnected, false}};
    for (const auto& c : cases) {
        recording_output out;
        call_sounds sounds(out, "/nonexistent");
        EXPECT_EQ(sounds.play_sound(c.kind), 1);
        ASSERT_EQ(out.calls.size(), 1u) << c.kind;
        // This compares pointers, not samples, so builtin_sound has to hand out the same object on
        // each call.
        EXPECT_EQ(out.calls[0].sound, builtin_sound(c.builtin)) << c.kind;
        EXPECT_EQ(out.calls[0].loop, c.loop) << c.kind;
    }
    recording_output out;
    call_sounds sounds(out, "/nonexistent");
    // An unknown kind still returns 1, so the result does not tell whether anything was played.
    EXPECT_EQ(sounds.play_sound(9), 1);
    EXPECT_TRUE(out.calls.empty());
}

TEST(CallSounds, StopSparesTheNoticeOnce)
{
    recording_output out;
    call_sounds sounds(out, "/nonexistent");
    sounds.play_sound(kSoundNotice);
    // The first stop after a notice is swallowed and never reaches the device. That exemption is
    // used up at once, so the second stop goes through as a null entry.
    sounds.play_sound(kSoundStop);
    ASSERT_EQ(out.calls.size(), 1u);  // the notice plays on
    sounds.play_sound(kSoundStop);
    ASSERT_EQ(out.calls.size(), 2u);
    EXPECT_EQ(out.calls[1].sound, nullptr);
}

TEST(CallSounds, RingFileOrTheBuiltInRing)
{
    test_support::temp_dir dir;
    {
        recording_output out;
        // The temporary call_sounds is gone after this statement; the recorded shared pointer
        // keeps the sound alive for the checks.
        call_sounds(out, dir.path()).play_sound(kSoundRing);
        ASSERT_EQ(out.calls.size(), 1u);
        EXPECT_EQ(out.calls[0].sound, builtin_sound(kBuiltinRing));
        EXPECT_TRUE(out.calls[0].loop);
    }
    test_support::write_file(dir.path() + "/Ring.wav", wav_image({1, 2, 3, -4}, 16000));
    {
        recording_output out;
        call_sounds(out, dir.path()).play_sound(kSoundRing);
        ASSERT_EQ(out.calls.size(), 1u);
        EXPECT_EQ(out.calls[0].sound->rate, 16000);
        EXPECT_EQ(out.calls[0].sound->samples, (std::vector<int16_t>{1, 2, 3, -4}));
        EXPECT_TRUE(out.calls[0].loop);
    }
    {
        recording_output out;  // a device that cannot play the file falls back too
        out.refuse = true;
        call_sounds(out, dir.path()).play_sound(kSoundRing);
        // Call 0 is the refused file and call 1 the built-in ring tried after it.
        ASSERT_EQ(out.calls.size(), 2u);
        EXPECT_EQ(out.calls[1].sound, builtin_sound(kBuiltinRing));
    }
    test_support::write_file(dir.path() + "/Ring.wav", "RIFF\x10\0\0\0WAVEdata");  // cut file
    {
        recording_output out;
        call_sounds(out, dir.path()).play_sound(kSoundRing);
        // A single call shows that the unreadable file was rejected before the device was asked,
        // unlike the refused one above.
        ASSERT_EQ(out.calls.size(), 1u);
        EXPECT_EQ(out.calls[0].sound, builtin_sound(kBuiltinRing));
    }
}

TEST(CallSounds, KeyTonesOnce)
{
    recording_output out;
    call_sounds sounds(out, "/nonexistent");
    sounds.play_dtmf_tone('#');
    // A character without a tone is ignored, so only the # is recorded: 1200 samples at 8000 Hz,
    // or 150 ms.
    sounds.play_dtmf_tone('x');
    ASSERT_EQ(out.calls.size(), 1u);
    EXPECT_FALSE(out.calls[0].loop);
    EXPECT_EQ(out.calls[0].sound->samples.size(), 1200u);
    EXPECT_EQ(out.calls[0].sound->rate, 8000);
}
