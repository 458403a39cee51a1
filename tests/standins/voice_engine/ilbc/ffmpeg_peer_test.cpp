// Our encoder's streams decoded by ffmpeg's own iLBC decoder, beside ours.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/test_support.h"
#include "signals.h"

namespace ilbc_test {
namespace {

// The RFC 3952 storage format: a header naming the mode, then the frames back to back.
pcm decode_with_ffmpeg(const std::string& folder, ilbc::frame_mode mode,
                       const std::vector<uint8_t>& stream) {
    const std::string file = folder + "/stream.lbc";
    const std::string raw = folder + "/ffmpeg.raw";
    std::string bytes = mode == ilbc::frame_mode::ms30 ? "#!iLBC30\n" : "#!iLBC20\n";
    bytes.append(stream.begin(), stream.end());
    test_support::write_file(file, bytes);
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f ilbc -i '" + file +
                                "' -f s16le -ac 1 -ar 8000 '" + raw + "'";
    if (std::system(command.c_str()) != 0) return {};
    const std::string out = test_support::read_file(raw);
    pcm samples(out.size() / 2);
    std::copy_n(out.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

class ffmpeg_peer : public ::testing::TestWithParam<ilbc::frame_mode> {
protected:
    ilbc::frame_mode mode() const { return GetParam(); }
    int frame_samples() const { return ilbc::decoder(mode()).frame_samples(); }
    test_support::temp_dir folder_;
};

std::string mode_name(const ::testing::TestParamInfo<ilbc::frame_mode>& info) {
    return info.param == ilbc::frame_mode::ms30 ? "ms30" : "ms20";
}

// ffmpeg's decoder starts from its own filter state and gives nonsense for its first two
// frames of a stream that opens loud; comparisons start after them.
constexpr int peer_settle_frames = 2;

TEST_P(ffmpeg_peer, speech_decodes_alike_and_keeps_the_signal) {
    const pcm input = speech(folder_.path(),
                             "Thank you for calling. Please hold the line while we connect "
                             "your call to the next available agent.",
                             frame_samples());
    ASSERT_GT(input.size(), size_t(rate)) << "espeak-ng or sox failed";
    const std::vector<uint8_t> stream = encode(mode(), input);
    const pcm peer = decode_with_ffmpeg(folder_.path(), mode(), stream);
    const pcm ours = decode(mode(), stream, false);
    ASSERT_EQ(peer.size(), input.size()) << "ffmpeg failed";
    ASSERT_EQ(ours.size(), input.size());

    const size_t from = size_t(peer_settle_frames) * frame_samples();
    const size_t to = input.size();
    // Two decoders of the same stream differ only by arithmetic: ffmpeg's is fixed point.
    EXPECT_GT(snr_db(peer, ours, from, to), 25.0);
    // iLBC keeps the waveform: 10-15 dB SNR on clean speech, measured against the input
    // through the codec's own pre- and post-filter high-passes.
    const pcm reference = highpassed(input);
    EXPECT_GT(snr_db(reference, peer, from, to), 10.0);
    EXPECT_GT(snr_db(reference, ours, from, to), 10.0);

    // The enhancer delays by one or two sub-blocks and may only nudge the excitation.
    const int delay = mode() == ilbc::frame_mode::ms30 ? 80 : 40;
    const pcm enhanced = decode(mode(), stream, true);
    EXPECT_GT(snr_db(reference, enhanced, from, to - delay, delay), 8.0);
}

struct tone_case {
    const char* name;
    std::vector<double> frequencies;
};

TEST_P(ffmpeg_peer, tones_survive_at_their_level) {
    const tone_case cases[] = {
        {"400 Hz", {400}}, {"1 kHz", {1000}}, {"2.5 kHz", {2500}}, {"DTMF 1", {697, 1209}}};
    constexpr double amplitude = 6000;
    constexpr int frames = 40;
    for (const tone_case& c : cases) {
        SCOPED_TRACE(c.name);
        pcm input = c.frequencies.size() == 1
                        ? tones({{c.frequencies[0], amplitude}}, frames, frame_samples())
                        : tones({{c.frequencies[0], amplitude}, {c.frequencies[1], amplitude}},
                                frames, frame_samples());
        const std::vector<uint8_t> stream = encode(mode(), input);
        const pcm peer = decode_with_ffmpeg(folder_.path(), mode(), stream);
        ASSERT_EQ(peer.size(), input.size());
        // Judge the steady middle: past the peer's start-up and the codec's own.
        const size_t from = size_t(4) * frame_samples(), to = input.size();
        double share = 0;
        for (double f : c.frequencies) share += tone_share(peer, from, to, f);
        EXPECT_GT(share, 0.97);
        const double level_db = 20 * std::log10(rms(peer, from, to) / rms(input, from, to));
        EXPECT_NEAR(level_db, 0.0, 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(modes, ffmpeg_peer,
                         ::testing::Values(ilbc::frame_mode::ms20, ilbc::frame_mode::ms30),
                         mode_name);

}  // namespace
}  // namespace ilbc_test
