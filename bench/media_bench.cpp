// Per-packet cost of the media transport's framing conversions and send fan-out, and per-frame cost
// of the recording mixer, with the heap allocations each makes.

#include "service/media/audio_process.h"
#include "service/media/rtp_framing.h"
#include "service/media/rtp_transport.h"
#include "service/foundation/ini_file.h"
#include "tests/service/media/loopback_peer.h"
#include "tests/service/media/rtp_packet.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Not inlined, so that GCC does not pair the malloc and free inside with new and delete.
__attribute__((noinline)) void* operator new(size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace quorvex;

// The header of the packets timed here: G.729's payload type and any timestamp.
constexpr uint8_t kPayloadType = 18;
constexpr uint32_t kTimestamp = 240;

void report_allocations(benchmark::State& state, long before)
{
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(g_allocations - before), benchmark::Counter::kAvgIterations);
}

void BM_RtpToCounter(benchmark::State& state)
{
    const std::vector<uint8_t> packet = media_test::rtp_packet(kPayloadType, kTimestamp, 72);
    uint8_t out[kMaxConvertedSize];
    const long before = g_allocations;
    for (auto _ : state) benchmark::DoNotOptimize(rtp_to_counter("G729", packet.data(), 72, out));
    report_allocations(state, before);
}
BENCHMARK(BM_RtpToCounter);

void BM_CounterToRtp(benchmark::State& state)
{
    const std::vector<uint8_t> datagram(484, 0x11);
    uint8_t out[kMaxConvertedSize];
    const long before = g_allocations;
    for (auto _ : state) benchmark::DoNotOptimize(counter_to_rtp("G711", datagram.data(), 484, out));
    report_allocations(state, before);
}
BENCHMARK(BM_CounterToRtp);

// The engine's send call: conversion and one sendto per destination on loopback.
void BM_SendPacketFanOut(benchmark::State& state)
{
    const media_test::loopback_peer sink;

    ini_file none("/nonexistent/a.ini", "/nonexistent/b.ini");
    stream_param param(none);
    param.cod = find_codec("ILBC");
    param.rtp = false;
    rtp_transport transport(nullptr, 1, param, {});
    transport.start();
    for (int kind = 0; kind < state.range(0); ++kind) transport.AddSendDestination(media_test::kLoopback, sink.port, kind % 3);
    const std::vector<uint8_t> packet = media_test::rtp_packet(kPayloadType, kTimestamp, 62);
    const long before = g_allocations;
    for (auto _ : state) benchmark::DoNotOptimize(transport.SendPacket(1, packet.data(), packet.size()));
    report_allocations(state, before);
    transport.stop();
}
BENCHMARK(BM_SendPacketFanOut)->Arg(1)->Arg(3);

void BM_MixerFrame(benchmark::State& state)
{
    const auto type = static_cast<webrtc::ProcessingTypes>(state.range(0));
    webrtc::audio_process mixer(nullptr, 0, 1, [] { return 0u; });
    std::vector<int16_t> frame(80, 1200);
    for (int i = 0; i < 8; ++i) mixer.Process(0, webrtc::kPlaybackPerChannel, frame.data(), 80, 8000, false);
    const int channel = type == webrtc::kPlaybackPerChannel ? 0 : 1;
    const long before = g_allocations;
    for (auto _ : state) {
        mixer.Process(channel, type, frame.data(), 80, 8000, false);
        if (type == webrtc::kRecordingPerChannel) mixer.Process(0, webrtc::kPlaybackPerChannel, frame.data(), 80, 8000, false);
    }
    report_allocations(state, before);
}
BENCHMARK(BM_MixerFrame)->Arg(0)->Arg(2)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
