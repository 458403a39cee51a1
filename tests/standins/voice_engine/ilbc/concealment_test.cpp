// Lost frames: filled from the last good excitation at its pitch, fading when losses go on,
// and the stream back in step soon after.

#include <gtest/gtest.h>

#include "signals.h"

namespace ilbc_test {
namespace {

class concealment : public ::testing::TestWithParam<ilbc::frame_mode> {
protected:
    ilbc::frame_mode mode() const { return GetParam(); }
    size_t frame() const { return size_t(ilbc::decoder(mode()).frame_samples()); }
};

double correlation_at(const pcm& x, size_t from, size_t to, size_t lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = from; i < to; ++i) {
        xy += double(x[i]) * x[i - lag];
        xx += double(x[i]) * x[i];
        yy += double(x[i - lag]) * x[i - lag];
    }
    return xy / std::sqrt(xx * yy);
}

TEST_P(concealment, one_lost_frame_keeps_level_and_pitch_then_recovers) {
    constexpr int frames = 30, lost = 15;
    // Periods of exactly 50 and 100 samples: a high and a low voice.
    for (const int period : {50, 100}) {
        SCOPED_TRACE(period);
        const std::vector<uint8_t> stream =
            encode(mode(), voiced(double(rate) / period, frames, int(frame())));
        const pcm clean = decode(mode(), stream, true);
        const pcm patched = decode(mode(), stream, true, {lost});

        const size_t from = lost * frame(), to = from + frame();
        const double level = rms(patched, from, to) / rms(clean, from, to);
        EXPECT_GT(level, 0.5);
        EXPECT_LT(level, 2.0);
        EXPECT_GT(correlation_at(patched, from, to, size_t(period)), 0.8);

        // A few frames on, the decoder has caught up with the stream again.
        const size_t back = (lost + 3) * frame();
        EXPECT_GT(snr_db(clean, patched, back, clean.size()), 20.0);
    }
}

TEST_P(concealment, long_loss_fades_to_silence) {
    constexpr int frames = 30, first_lost = 10;
    const std::vector<uint8_t> stream = encode(mode(), voiced(120, frames, int(frame())));
    std::vector<int> lost;
    for (int f = first_lost; f < frames; ++f) lost.push_back(f);
    const pcm out = decode(mode(), stream, true, lost);

    const double before = rms(out, (first_lost - 1) * frame(), first_lost * frame());
    const double first = rms(out, first_lost * frame(), (first_lost + 1) * frame());
    const double end = rms(out, out.size() - frame(), out.size());
    EXPECT_GT(first, 0.3 * before);  // the first lost frame is filled, not muted
    EXPECT_LT(end, 0.01 * before);   // after half a second nothing is left
}

INSTANTIATE_TEST_SUITE_P(modes, concealment,
                         ::testing::Values(ilbc::frame_mode::ms20, ilbc::frame_mode::ms30),
                         [](const auto& info) {
                             return info.param == ilbc::frame_mode::ms30 ? "ms30" : "ms20";
                         });

}  // namespace
}  // namespace ilbc_test
