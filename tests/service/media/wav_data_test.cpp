/*
 * Checks parse_wav on small images built in memory, some whole and some damaged. The images come
 * from wav_image or from chunks joined by hand, and a refused image must leave no samples behind.
 */
#include "service/media/wav_data.h"

#include "service/media/wav_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorvex::parse_wav;
using quorvex::pcm_sound;

// Built from single chars, since the zero bytes would end a C string.
std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

bool parse(const std::string& image, pcm_sound& out)
{
    return parse_wav(reinterpret_cast<const uint8_t*>(image.data()), image.size(), out);
}

// The last chunk has an odd size and no pad byte: the reader must stop at the image's end. Behind
// the image lie the missing pad byte and a whole sound, which a reader that runs past the end finds.
TEST(ParseWav, OddLastChunkWithoutItsPadByteEndsTheImage)
{
    // 12 header bytes, 8 of chunk header and 1 of content make 21; the RIFF size 13 is 21 less the
    // first 8. Rounding the odd chunk up would land on offset 22, where the sound's chunks begin.
    const std::string image = "RIFF" + le32(13) + "WAVE" + "LIST" + le32(1) + "x";
    ASSERT_EQ(image.size(), 21u);
    const std::string beyond = wav_image({1, 2, 3}, 8000).substr(12);
    const std::string buffer = image + std::string(1, '\0') + beyond;
    pcm_sound sound;
    EXPECT_FALSE(parse_wav(reinterpret_cast<const uint8_t*>(buffer.data()), image.size(), sound));
    EXPECT_TRUE(sound.samples.empty());
}

TEST(ParseWav, ImagesReadOrRefused)
{
    const std::string whole = wav_image({100, -200, 300}, 16000);
    // The RIFF size still says 42 although the image grew from 50 to 62 bytes, so the reader must
    // not take it as the limit.
    const std::string odd_chunk_padded = whole.substr(0, 12) + "LIST" + le32(3) + "abc" + std::string(1, '\0') + whole.substr(12);
    std::string eight_bit = whole;
    // Offset 34 is the low byte of the bits-per-sample field.
    eight_bit[34] = 8;
    const struct {
        const char* name;
        std::string image;
        size_t samples;  // 0: refused
    } cases[] = {
        {"whole", whole, 3},
        {"an odd chunk with its pad byte before the sound", odd_chunk_padded, 3},
        {"the data chunk cut short keeps its audio", whole.substr(0, whole.size() - 2), 2},
        {"no format before the data", "RIFF" + le32(12) + "WAVE" + whole.substr(36), 0},
        {"8-bit samples", eight_bit, 0},
        {"not RIFF", "RIFX" + whole.substr(4), 0},
        {"the header alone", whole.substr(0, 12), 0},
        {"a chunk header cut short", whole.substr(0, 16), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pcm_sound sound;
        EXPECT_EQ(parse(c.image, sound), c.samples > 0);
        EXPECT_EQ(sound.samples.size(), c.samples);
        if (c.samples > 0) {
            EXPECT_EQ(sound.rate, 16000);
            EXPECT_EQ(sound.channels, 1);
            // A negative sample shows that the 16-bit values are read as signed.
            EXPECT_EQ(sound.samples[1], -200);
        }
    }
}

}  // namespace
