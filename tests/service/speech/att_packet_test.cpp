/*
 * Checks the packets build_att_packet makes from a request name, audio and its place in a group.
 * One test compares a whole packet byte by byte; the other tries names and sizes at and past the
 * limits, where a refusal returns 0 and leaves an error text.
 */
#include "service/speech/ATTEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using quorvex::build_att_packet;

uint32_t le32(const std::vector<char>& p, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[at + static_cast<size_t>(i)]);
    return v;
}

// The layout, hand-checked: length, frame, last flag, name and NUL, direction, group, audio length,
// audio, and the byte sum of everything before it.
TEST(AttPacket, Layout)
{
    const uint8_t audio[3] = {0xd5, 0x55, 0x2a};
    std::vector<char> p;
    std::string error;
    // 4 + 4 + 1 + 4 (name and NUL) + 1 + 4 + 4 + 3 + 4 = 29, which is also the value of the first
    // field.
    ASSERT_EQ(build_att_packet(p, "a@b", 1, 7, 2, true, audio, 3, error), 29u);
    const std::vector<uint8_t> head = {29, 0, 0, 0, 2, 0, 0, 0, 1, 'a', '@', 'b', 0, 1, 7, 0, 0, 0, 3, 0, 0, 0,
                                       0xd5, 0x55, 0x2a};
    ASSERT_EQ(p.size(), 29u);
    uint32_t sum = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(static_cast<uint8_t>(p[i]), head[i]) << i;
        sum += head[i];
    }
    EXPECT_EQ(le32(p, 25), sum);
}

TEST(AttPacket, Limits)
{
    const std::vector<uint8_t> audio(1100, 0xd5);
    const std::string name100 = std::string(99, 'n') + "@";
    // A 100-character name costs 123 bytes besides the audio: 80 gives 203, 901 exactly fills
    // 1024, and 902 is refused. The name of 101 '@' can fail only by its length.
    const struct {
        std::string name;
        int32_t size;
        size_t length;
        const char* error;
    } cases[] = {
        {name100, 80, 203, ""},
        {name100, 1024 - 123, 1024, ""},
        {name100, 1024 - 122, 0, "buf is too small!"},
        {"", 80, 0, "requestName.length() error"},
        {std::string(101, '@'), 80, 0, "requestName.length() error"},
        {"agent", 80, 0, "requestName not include @ error"},
        {"a@b", -1, 0, "audioDataSize is <0"},
    };
    for (const auto& c : cases) {
        std::vector<char> p;
        std::string error;
        EXPECT_EQ(build_att_packet(p, c.name, 0, 1, 0, false, audio.data(), c.size, error), c.length) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
