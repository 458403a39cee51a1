// Frame sizes, where each parameter's bits sit in a frame, and which frames are refused.

#include <gtest/gtest.h>

#include <random>

#include "signals.h"
#include "standins/voice_engine/ilbc/frame_params.h"

namespace ilbc_test {
namespace {

using ilbc::frame_mode;
using ilbc::frame_params;

TEST(ilbc_bitstream, frame_sizes_of_both_modes) {
    EXPECT_EQ(ilbc::encoder(frame_mode::ms30).frame_bytes(), 50);
    EXPECT_EQ(ilbc::encoder(frame_mode::ms30).frame_samples(), 240);
    EXPECT_EQ(ilbc::decoder(frame_mode::ms30).frame_samples(), 240);
    EXPECT_EQ(ilbc::encoder(frame_mode::ms20).frame_bytes(), 38);
    EXPECT_EQ(ilbc::encoder(frame_mode::ms20).frame_samples(), 160);
    EXPECT_EQ(ilbc::decoder(frame_mode::ms20).frame_samples(), 160);
}

// Bit positions worked out by hand from the layout table: class 1 bits of every parameter
// first, then class 2, then class 3; most significant bits in the lowest class.
struct placement_case {
    const char* name;
    frame_mode mode;
    void (*set)(frame_params&);
    std::vector<std::pair<int, uint8_t>> bytes;  // every non-zero byte
};

TEST(ilbc_bitstream, parameters_sit_where_the_layout_puts_them) {
    const placement_case cases[] = {
        {"first LSF split opens the frame", frame_mode::ms30,
         [](frame_params& p) { p.lsf[0] = 63; }, {{0, 0xFC}}},
        // Bits 20..25: the lowest lands on bit 25, the second bit of byte 3.
        {"second LSF set follows the first", frame_mode::ms30,
         [](frame_params& p) { p.lsf[3] = 1; }, {{3, 0x40}}},
        // 30 ms: class 2 starts at bit 64, class 3 at bit 160.
        {"state sample splits 1 + 2 bits, 30 ms", frame_mode::ms30,
         [](frame_params& p) { p.state[0] = 7; }, {{8, 0x80}, {20, 0xC0}}},
        // 20 ms: class 2 starts at bit 48, class 3 at bit 112.
        {"state sample splits 1 + 2 bits, 20 ms", frame_mode::ms20,
         [](frame_params& p) { p.state[0] = 7; }, {{6, 0x80}, {14, 0xC0}}},
        // Class 1 of 30 ms: 40 LSF, 3 start, 1 position, 6 scale, 4 + 1 + 1 short segment,
        // then the first sub-block's index (6 bits at 56) and the last two gain bits.
        {"first sub-block index, 30 ms", frame_mode::ms30,
         [](frame_params& p) { p.cb[0][0] = 0xFC; }, {{7, 0xFC}}},
        {"start and position, 20 ms", frame_mode::ms20,
         [](frame_params& p) {
             p.start = 3;
             p.state_first = 1;
         },
         {{2, 0x0E}}},
        {"empty frame flag is the last bit, 30 ms", frame_mode::ms30,
         [](frame_params& p) { p.empty = 1; }, {{49, 0x01}}},
        {"empty frame flag is the last bit, 20 ms", frame_mode::ms20,
         [](frame_params& p) { p.empty = 1; }, {{37, 0x01}}},
    };
    for (const placement_case& c : cases) {
        SCOPED_TRACE(c.name);
        const ilbc::mode_geometry& mode = ilbc::geometry_of(c.mode);
        frame_params params;
        c.set(params);
        std::vector<uint8_t> expected(mode.frame_bytes, 0);
        for (const auto& [at, value] : c.bytes) expected[at] = value;
        std::vector<uint8_t> packed(mode.frame_bytes);
        ilbc::pack(mode, params, packed.data());
        EXPECT_EQ(packed, expected);
    }
}

// Every field at random values of its full width comes back unchanged: no two fields overlap
// and every bit of the frame is used.
TEST(ilbc_bitstream, every_field_round_trips) {
    std::mt19937 random(7);
    for (frame_mode m : {frame_mode::ms20, frame_mode::ms30}) {
        const ilbc::mode_geometry& mode = ilbc::geometry_of(m);
        const int subblocks = mode.subblocks - 2;
        for (int trial = 0; trial < 50; ++trial) {
            auto bits = [&](int n) { return int(random() % (1u << n)); };
            frame_params p;
            for (int i = 0; i < 3 * mode.lsf_sets; ++i) p.lsf[i] = bits(i % 3 == 0 ? 6 : 7);
            p.start = bits(m == frame_mode::ms30 ? 3 : 2);
            p.state_first = bits(1);
            p.scale = bits(6);
            for (int i = 0; i < mode.state_short_length; ++i) p.state[i] = bits(3);
            for (int s = 0; s < 3; ++s) {
                p.extra_cb[s] = bits(7);
                p.extra_gain[s] = bits(5 - s);
                for (int b = 0; b < subblocks; ++b) {
                    p.cb[b][s] = bits(b == 0 && s > 0 ? 7 : 8);
                    p.gain[b][s] = bits(5 - s);
                }
            }
            p.empty = bits(1);
            std::vector<uint8_t> packed(mode.frame_bytes);
            ilbc::pack(mode, p, packed.data());
            frame_params back;
            ilbc::unpack(mode, packed.data(), back);
            std::vector<uint8_t> again(mode.frame_bytes);
            ilbc::pack(mode, back, again.data());
            ASSERT_EQ(again, packed);
            ASSERT_EQ(back.start, p.start);
            ASSERT_EQ(back.cb[subblocks - 1][2], p.cb[subblocks - 1][2]);
            ASSERT_EQ(back.state[mode.state_short_length - 1], p.state[mode.state_short_length - 1]);
        }
    }
}

struct refusal_case {
    const char* name;
    frame_mode mode;
    size_t length;                 // bytes handed to the decoder
    void (*spoil)(frame_params&);  // applied to a good frame; null keeps it
};

TEST(ilbc_decoder, refuses_invalid_frames_and_leaves_output_alone) {
    const refusal_case cases[] = {
        {"empty", frame_mode::ms30, 0, nullptr},
        {"one byte short", frame_mode::ms30, 49, nullptr},
        {"one byte long", frame_mode::ms30, 51, nullptr},
        {"a 20 ms frame to a 30 ms decoder", frame_mode::ms30, 38, nullptr},
        {"a 30 ms frame to a 20 ms decoder", frame_mode::ms20, 50, nullptr},
        {"empty frame flag", frame_mode::ms30, 50, [](frame_params& p) { p.empty = 1; }},
        {"empty frame flag, 20 ms", frame_mode::ms20, 38, [](frame_params& p) { p.empty = 1; }},
        {"start position 0", frame_mode::ms30, 50, [](frame_params& p) { p.start = 0; }},
        {"start position 6", frame_mode::ms30, 50, [](frame_params& p) { p.start = 6; }},
        {"start position 7", frame_mode::ms30, 50, [](frame_params& p) { p.start = 7; }},
        {"start position 0, 20 ms", frame_mode::ms20, 38, [](frame_params& p) { p.start = 0; }},
        // The 23-sample segment of a 20 ms frame has 126 vectors behind a 7-bit index.
        {"codebook index past the codebook", frame_mode::ms20, 38,
         [](frame_params& p) { p.extra_cb[1] = 126; }},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        const ilbc::mode_geometry& mode = ilbc::geometry_of(c.mode);
        const std::vector<uint8_t> good = encode(c.mode, voiced(150, 1, mode.block_length));
        std::vector<uint8_t> frame(std::max(c.length, good.size()), 0x55);
        std::copy(good.begin(), good.end(), frame.begin());
        if (c.spoil) {
            frame_params params;
            ilbc::unpack(mode, good.data(), params);
            c.spoil(params);
            ilbc::pack(mode, params, frame.data());
        }
        ilbc::decoder decoder(c.mode);
        pcm out(mode.block_length, 1234);
        EXPECT_FALSE(decoder.decode(frame.data(), c.length, out.data()));
        EXPECT_EQ(out, pcm(mode.block_length, 1234));
        EXPECT_TRUE(decoder.decode(good.data(), good.size(), out.data())) << "good frame refused";
    }
}

}  // namespace
}  // namespace ilbc_test
