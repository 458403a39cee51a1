/*
 * Checks the WAV images built for the telephone key tones, from the header bytes through to the
 * sound itself. The helpers pull little-endian fields and the samples out of an image at fixed
 * offsets, so the tests pin the exact layout as well as the values. Frequency detection then ties
 * each key to its tone pair, and two readers, ffmpeg and the project's own parser, must accept an
 * image as a complete file.
 */
#include "service/media/dtmf_tone_buffers.h"

#include "support/goertzel.h"
#include "platform/test_support.h"
#include "service/media/wav_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>

using namespace quorvex;

namespace {

// The top byte is widened to unsigned before the shift, because a promoted int would run into its
// sign bit from 0x80 up. Bytes 92 09 00 00 give 0x992, which is 2450.
uint32_t le32(const dtmf_tone& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Samples start at 58: 12 bytes of RIFF header, 26 of fmt chunk, 12 of fact chunk and 8 of data
// header. The plain copy relies on a little-endian host.
std::vector<int16_t> samples_of(const dtmf_tone& b)
{
    std::vector<int16_t> s(1200);
    std::memcpy(s.data(), b.data() + 58, 2400);
    return s;
}

}  // namespace

TEST(DtmfToneBuffers, HeaderAndLevels)
{
    const auto& tones = dtmf_tone_buffers();
    for (const dtmf_tone& b : tones) {
        ASSERT_EQ(b.size(), kDtmfToneBytes);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 58 + 2400 - 8 = 2450.
        EXPECT_EQ(le32(b, 4), 2450u);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le32(b, 16), 18u);
        EXPECT_EQ(le32(b, 20), 0x00010001u);  // PCM, mono
        EXPECT_EQ(le32(b, 24), 8000u);
        EXPECT_EQ(le32(b, 28), 16000u);
        EXPECT_EQ(le32(b, 32), 0x00100002u);  // block 2, 16 bits
        // An 18-byte fmt chunk ends in a 2-byte extension length, which is zero for PCM.
        EXPECT_EQ(b[36] | b[37], 0);
        EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "fact");
        EXPECT_EQ(le32(b, 42), 4u);
        EXPECT_EQ(le32(b, 46), 1200u);
        EXPECT_EQ(std::string(b.begin() + 50, b.begin() + 54), "data");
        EXPECT_EQ(le32(b, 54), 2400u);
        // Two sines of amplitude 1200 can reach 2400 at most when their peaks meet.
        for (int16_t s : samples_of(b)) ASSERT_LE(std::abs(s), 2400);
    }
    // Index 4 holds key 5. Its second sample adds 1040 (from 1040.48) and 682 (from 682.27),
    // giving 1722.
    const std::vector<int16_t> five = samples_of(tones[4]);
    EXPECT_EQ(five[0], 0);
    // 1200*sin(1*1336*2pi/8000) truncated, plus 1200*sin(1*770*2pi/8000) truncated
    EXPECT_EQ(five[1], static_cast<int16_t>(int(1200 * std::sin(1336 * 0.0007853981633974483)) +
                                            int(1200 * std::sin(770 * 0.0007853981633974483))));
}

TEST(DtmfToneBuffers, EachKeyHoldsItsPair)
{
    const struct {
        char key;
        int low, high;
    } keys[] = {{'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'4', 770, 1209},
                {'5', 770, 1336}, {'6', 770, 1477}, {'7', 852, 1209}, {'8', 852, 1336},
                {'9', 852, 1477}, {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}};
    for (const auto& k : keys) {
        const int index = dtmf_tone_index(k.key);
        // Stops here on -1, which the cast below would turn into a huge index.
        ASSERT_GE(index, 0) << k.key;
        const std::vector<int16_t> s = samples_of(dtmf_tone_buffers()[static_cast<size_t>(index)]);
        const dtmf_pair found = strongest_dtmf(s.data(), s.size());
        EXPECT_EQ(found.low, k.low) << k.key;
        EXPECT_EQ(found.high, k.high) << k.key;
    }
    for (char other : {'A', 'D', ' ', '\0'}) EXPECT_EQ(dtmf_tone_index(other), -1);
}

// The images are WAV files that an outside reader takes as they are.
TEST(DtmfToneBuffers, FfmpegReadsTheImage)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
    test_support::temp_dir dir;
    const dtmf_tone& tone = dtmf_tone_buffers()[static_cast<size_t>(dtmf_tone_index('#'))];
    test_support::write_file(dir.path() + "/key.wav", std::string(tone.begin(), tone.end()));
    // Rate, channels and sample format match the image, so ffmpeg has nothing to convert and the
    // output can be compared byte for byte.
    const std::string command = "ffmpeg -v error -y -i " + dir.path() + "/key.wav -f s16le -ar 8000 -ac 1 " +
                                dir.path() + "/key.raw";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string raw = test_support::read_file(dir.path() + "/key.raw");
    ASSERT_EQ(raw.size(), 2400u);
    EXPECT_EQ(std::memcmp(raw.data(), tone.data() + 58, 2400), 0);

    pcm_sound parsed;
    ASSERT_TRUE(parse_wav(tone.data(), tone.size(), parsed));
    EXPECT_EQ(parsed.rate, 8000);
    EXPECT_EQ(parsed.channels, 1);
    EXPECT_EQ(parsed.samples.size(), 1200u);
}
