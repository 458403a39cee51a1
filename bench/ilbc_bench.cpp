// iLBC cost per 30 ms frame as a fraction of real time (rt_fraction: 0.01 means 1% of one core;
// the library prints it with a time unit, so 488us reads 0.000488): our encoder, our decoder
// with and without the enhancer, and ffmpeg decoding the same stream, timed as a whole process
// over a minute of audio.

#include "standins/voice_engine/ilbc/ilbc.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 2000;  // one minute of 30 ms frames
constexpr double kFrameSeconds = 0.030;

// Speech-like input: a pulse train with a gliding pitch through a resonance, plus noise.
std::vector<int16_t> test_signal(int samples)
{
    std::vector<int16_t> out(static_cast<size_t>(samples));
    double phase = 0, y1 = 0, y2 = 0;
    uint32_t seed = 1;
    for (int i = 0; i < samples; ++i) {
        const double f0 = 120 + 60 * std::sin(2 * 3.14159265 * i / 16000.0);
        phase += f0 / 8000.0;
        const double pulse = phase >= 1 ? 3000.0 : 0.0;
        if (phase >= 1) phase -= 1;
        seed = seed * 1103515245u + 12345u;
        const double noise = (double((seed >> 16) & 0x7fff) / 16384.0 - 1.0) * 300;
        const double y = pulse + noise + 1.6 * y1 - 0.8 * y2;
        y2 = y1;
        y1 = y;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, y)));
    }
    return out;
}

const std::vector<int16_t>& input()
{
    static const std::vector<int16_t> pcm = test_signal(kFrames * 240);
    return pcm;
}

const std::vector<uint8_t>& stream()
{
    static const std::vector<uint8_t> bytes = [] {
        ilbc::encoder encoder(ilbc::frame_mode::ms30);
        std::vector<uint8_t> out(static_cast<size_t>(kFrames) * 50);
        for (int f = 0; f < kFrames; ++f) encoder.encode(&input()[f * 240], &out[f * 50]);
        return out;
    }();
    return bytes;
}

void set_fraction(benchmark::State& state, double seconds_per_iteration)
{
    state.counters["rt_fraction"] = benchmark::Counter(
        seconds_per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Encode(benchmark::State& state)
{
    ilbc::encoder encoder(ilbc::frame_mode::ms30);
    uint8_t bytes[50];
    input();
    int frame = 0;
    for (auto _ : state) {
        encoder.encode(&input()[frame * 240], bytes);
        benchmark::DoNotOptimize(bytes);
        frame = (frame + 1) % kFrames;
    }
    set_fraction(state, kFrameSeconds);
}

void BM_Decode(benchmark::State& state, bool enhancer)
{
    ilbc::decoder decoder(ilbc::frame_mode::ms30, enhancer);
    stream();  // encoded outside the timing
    int16_t pcm[240];
    int frame = 0;
    for (auto _ : state) {
        decoder.decode(&stream()[frame * 50], 50, pcm);
        benchmark::DoNotOptimize(pcm);
        frame = (frame + 1) % kFrames;
    }
    set_fraction(state, kFrameSeconds);
}

// The reference: the whole ffmpeg process, start-up included, per minute of audio.
void BM_FfmpegDecode(benchmark::State& state)
{
    const std::string file = "/tmp/ilbc_bench_" + std::to_string(::getpid()) + ".lbc";
    {
        std::ofstream out(file, std::ios::binary);
        out << "#!iLBC30\n";
        out.write(reinterpret_cast<const char*>(stream().data()), static_cast<std::streamsize>(stream().size()));
    }
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f ilbc -i " + file + " -f s16le -ar 8000 /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    std::remove(file.c_str());
    set_fraction(state, kFrameSeconds * kFrames);
}

}  // namespace

BENCHMARK(BM_Encode);
BENCHMARK_CAPTURE(BM_Decode, enhancer, true);
BENCHMARK_CAPTURE(BM_Decode, plain, false);
BENCHMARK(BM_FfmpegDecode)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
