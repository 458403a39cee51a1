/*
 * Checks the conversion between RTP packets and the counter form, a 4-byte little-endian counter
 * followed by the same codec frames, and the detector that picks between the two. Conversions go
 * by codec name and exact size and return the new length, or -1 when they refuse. The detector is
 * fed received lengths through observe, and its score then decides what next_send_is_rtp answers.
 */
#include "service/media/rtp_framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace quorvex;

namespace {

// After the counter each byte holds its own index, so a payload copied from the wrong offset would
// fail the comparison.
std::vector<uint8_t> counter_datagram(uint32_t counter, int size)
{
    std::vector<uint8_t> d(static_cast<size_t>(size));
    for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = static_cast<uint8_t>(counter >> (8 * i));
    for (size_t i = 4; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
    return d;
}

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

}  // namespace

TEST(RtpFraming, CounterToRtpByTable)
{
    // Sizes follow from the headers: G729 carries 60 payload bytes, so 4 + 60 = 64 and 12 + 60 =
    // 72. ILBC has 50, plus two trailing bytes in the counter form only: 4 + 50 + 2 = 56 against
    // 62.
    const struct {
        const char* codec;
        int counter_size, rtp_size;
        uint32_t samples;
        uint8_t payload_type;
    } rows[] = {{"G729", 64, 72, 480, 18}, {"G729/20", 24, 32, 160, 18}, {"ILBC", 56, 62, 240, 102},
                {"G711", 484, 492, 480, 8}, {"G711/20", 164, 172, 160, 8}};
    for (const auto& r : rows) {
        const std::vector<uint8_t> in = counter_datagram(70000, r.counter_size);
        uint8_t out[kMaxConvertedSize];
        ASSERT_EQ(counter_to_rtp(r.codec, in.data(), r.counter_size, out), r.rtp_size) << r.codec;
        EXPECT_EQ(out[0], 0x80);
        EXPECT_EQ(out[1], r.payload_type);
        EXPECT_EQ(out[2] << 8 | out[3], 4465) << "70000 mod 65535";
        EXPECT_EQ(be32(out + 4), 70000 * r.samples);
        EXPECT_EQ(be32(out + 8), 0u);
        EXPECT_EQ(std::memcmp(out + 12, in.data() + 4, static_cast<size_t>(r.rtp_size - 12)), 0);

        // and back: the counter form carries the same frames and counter
        uint8_t back[kMaxConvertedSize];
        ASSERT_EQ(rtp_to_counter(r.codec, out, r.rtp_size, back), r.counter_size);
        const int payload = r.rtp_size - 12;
        // The counter has to come back from the timestamp (33600000 / 480 = 70000 for G729), since
        // the sequence number was already reduced to 4465. Only 4 + payload bytes are compared
        // because ILBC's last two return as zeros, not as the input's 54 and 55.
        EXPECT_EQ(std::memcmp(back, in.data(), static_cast<size_t>(4 + payload)), 0) << r.codec;

        EXPECT_EQ(counter_to_rtp(r.codec, in.data(), r.counter_size - 1, out), -1);
        EXPECT_EQ(rtp_to_counter(r.codec, out, r.rtp_size + 1, back), -1);
    }
}

TEST(RtpFraming, IlbcCounterFormEndsInTwoZeroBytes)
{
    uint8_t rtp[62];
    std::memset(rtp, 0xAB, sizeof rtp);
    const uint8_t header[12] = {0x80, 102, 0, 1, 0, 0, 0x0E, 0x10, 0, 0, 0, 0};  // timestamp 3600
    std::memcpy(rtp, header, sizeof header);
    uint8_t out[kMaxConvertedSize];
    ASSERT_EQ(rtp_to_counter("ILBC", rtp, 62, out), 56);
    EXPECT_EQ(out[0], 15);  // 3600 / 240, little-endian
    EXPECT_EQ(out[1] | out[2] | out[3], 0);
    // The 50 payload bytes land at 4 to 53, so this is the last one before the padding.
    EXPECT_EQ(out[53], 0xAB);
    EXPECT_EQ(out[54], 0);
    EXPECT_EQ(out[55], 0);
}

TEST(RtpFraming, OtherCodecsHaveNoCounterForm)
{
    uint8_t packet[72] = {0x80};
    uint8_t out[kMaxConvertedSize];
    EXPECT_EQ(rtp_to_counter("ISAC", packet, 72, out), -1);
    EXPECT_EQ(counter_to_rtp("NULL", packet, 64, out), -1);
}

TEST(RtpFraming, ShortDatagramsByCodec)
{
    const struct {
        const char* codec;
        int length;
        bool dropped;
    } cases[] = {{"G729", 63, true}, {"G729", 64, false}, {"G729/20", 23, true}, {"G711", 483, true},
                 {"G711/20", 164, false}, {"ILBC", 10, false}, {"ISAC", 1, false}};
    for (const auto& c : cases) EXPECT_EQ(too_short_for_codec(c.codec, c.length), c.dropped) << c.codec << c.length;
}

TEST(FramingDetector, AlternatesUntilSettled)
{
    framing_detector detector(false);
    std::string sent;
    for (int i = 0; i < 14; ++i) sent += detector.next_send_is_rtp() ? 'R' : 'U';
    EXPECT_EQ(sent, "RRRRUUUUURRRRR");

    // ten RTP-sized packets: RTP believed from the first, sending settles with the tenth
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(detector.observe(72));
        EXPECT_EQ(detector.settled(), i == 10) << i;
    }
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(detector.next_send_is_rtp());

    detector.observe(100);  // other lengths leave the score
    EXPECT_TRUE(detector.settled());
    // Ten 64-byte lengths only bring the score from 10 down to 0. The eleventh makes it negative
    // and flips the belief, and nine more reach -10, where sending settles again.
    for (int i = 0; i < 10; ++i) detector.observe(64);
    EXPECT_FALSE(detector.observe(64));  // score went from 10 to -1 and below
    EXPECT_FALSE(detector.settled());
    for (int i = 0; i < 9; ++i) detector.observe(64);
    EXPECT_TRUE(detector.settled());
    EXPECT_FALSE(detector.next_send_is_rtp());
}
