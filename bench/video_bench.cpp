// The video path's costs: a full frame through the shared-memory ring (write and read), against a bare
// memcpy of the same bytes, which is the floor; and H.264 encoding and decoding of a 300x400 picture.

#include "peer_ratio.h"
#include "platform/share_memory_ring.h"
#include "platform/video_window_messages.h"
#include "standins/video_engine/h264_codec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 400;
constexpr int kPictures = 2;  // the local and the far-end picture

// Both pictures' full slots written and read once: one twentieth of a second of video at 20 fps.
void BM_RingFrames(benchmark::State& state)
{
    const size_t size = platform::kVideoRingSlotSize;
    // Each picture has its own ring with one writer and one reader, so the two pictures never
    // share slots.
    std::vector<platform::CShareMemoryRing> writers(kPictures), readers(kPictures);
    for (int i = 0; i < kPictures; ++i) {
        // Writer and reader of a picture must be given the same name, slot count and slot size to
        // meet in one ring; a fresh name per picture keeps the pairs apart.
        const std::string name = platform::CShareMemoryRing::unpredictable_name();
        writers[i].Open(false, platform::kVideoRingSlots, platform::kVideoRingSlotSize, name);
        readers[i].Open(true, platform::kVideoRingSlots, platform::kVideoRingSlotSize, name);
    }
    std::vector<unsigned char> frame(size, 1), out(size);
    for (int slot = 0; slot < platform::kVideoRingSlots; ++slot) {  // the shared pages exist before timing
        for (int i = 0; i < kPictures; ++i) {
            writers[i].Write(frame.data(), static_cast<int32_t>(size));
            readers[i].Read(out.data(), static_cast<int32_t>(size));
        }
    }
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            writers[i].Write(frame.data(), static_cast<int32_t>(size));
            benchmark::DoNotOptimize(readers[i].Read(out.data(), static_cast<int32_t>(size)));
        }
    }
    // One iteration writes and reads each picture once, so 2 pictures times 2 copies make four
    // slot sizes. The memcpy benchmark counts the same four, which lets the two rates be compared
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPictures * 2 * static_cast<int64_t>(size));
}

// The floor makes the same two copies per picture through a plain buffer in between, with no ring
// around them. Both pictures use the same three buffers.
void BM_MemcpyFrames(benchmark::State& state)
{
    const size_t size = platform::kVideoRingSlotSize;
    std::vector<unsigned char> frame(size, 1), shared(size), out(size);
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            std::memcpy(shared.data(), frame.data(), size);
            // Makes the compiler assume the middle buffer is read elsewhere, so it cannot merge
            // the two copies into one.
            benchmark::ClobberMemory();
            std::memcpy(out.data(), shared.data(), size);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPictures * 2 * static_cast<int64_t>(size));
}

std::vector<webrtc::i420_frame> pictures(int count)
{
    std::vector<webrtc::i420_frame> out(static_cast<size_t>(count));
    std::vector<uint8_t> yuyv;
    for (int n = 0; n < count; ++n) {
        webrtc::test_pattern_yuyv(kWidth, kHeight, static_cast<uint32_t>(n), yuyv);
        // YUYV takes two bytes a pixel, so a row of 300 pixels is 600 bytes long.
        webrtc::yuyv_to_i420(yuyv.data(), kWidth * 2, kWidth, kHeight, out[static_cast<size_t>(n)]);
    }
    return out;
}

webrtc::h264_settings settings()
{
    webrtc::h264_settings s;
    s.width = kWidth;
    s.height = kHeight;
    return s;
}

void BM_H264Encode(benchmark::State& state)
{
    // Made before the timed loop, so drawing and converting the pictures is not counted as
    // encoding.
    const auto frames = pictures(40);
    webrtc::h264_encoder encoder;
    encoder.init(settings());
    std::vector<std::vector<uint8_t>> nals;
    bool key = false;
    int64_t n = 0;
    for (auto _ : state) {
        // The 40 pictures repeat while the time keeps rising: at n = 40 picture 0 comes again,
        // with time 2000 rather than 0.
        encoder.encode(frames[static_cast<size_t>(n % 40)], n * 50, nals, key);
        ++n;
    }
}

void BM_H264Decode(benchmark::State& state)
{
    const auto frames = pictures(40);
    webrtc::h264_encoder encoder;
    encoder.init(settings());
    std::vector<std::vector<uint8_t>> units;
    for (int n = 0; n < 40; ++n) {
        std::vector<std::vector<uint8_t>> nals;
        bool key = false;
        encoder.encode(frames[static_cast<size_t>(n)], n * 50, nals, key);
        std::vector<uint8_t> au;
        for (const auto& nal : nals) {
            // Each NAL unit gets the four-byte start code in front, and all units of one picture
            // are joined, as the decoder is given one whole picture per call.
            au.insert(au.end(), {0, 0, 0, 1});
            au.insert(au.end(), nal.begin(), nal.end());
        }
        // A picture for which the encoder gives nothing adds no entry, so the decoding loop goes
        // by units.size() and not by 40.
        if (!au.empty()) units.push_back(std::move(au));
    }
    webrtc::i420_frame out;
    size_t i = 0;
    auto decoder = std::make_unique<webrtc::h264_decoder>();
    for (auto _ : state) {
        if (i == units.size()) {  // start again at the key frame
            state.PauseTiming();
            // Later units build on the pictures before them, so the restarted sequence gets a
            // decoder with no state left from the last round; building it is kept out of the
            // timing.
            decoder = std::make_unique<webrtc::h264_decoder>();
            i = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(decoder->decode(units[i++], out));
    }
}

}  // namespace

BENCHMARK(BM_RingFrames);
BENCHMARK(BM_MemcpyFrames);
BENCHMARK(BM_H264Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_H264Decode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return peer_ratio::run(argc, argv, {{"BM_RingFrames", "BM_MemcpyFrames"}}); }
