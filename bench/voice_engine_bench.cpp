// Cost of the voice engine's audio paths per 10 ms frame, and per second of audio, with the
// bare G.729 library on the same frames as the floor. A call as the service runs it (G.711 both
// ways with noise suppression and echo cancelling, plus the recording channel, with and without
// a destination) stands against its floors: the bare A-law codec and the bare noise suppressor. The send path must allocate nothing:
// a counting operator new reports allocations per frame (the jitter buffer's own copies use
// malloc and are not counted).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/audio_processor.h"
#include "standins/voice_engine/g711.h"
#include "standins/voice_engine/voe_audio_processing.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_network.h"

namespace {
std::atomic<long> allocations{0};
}

// Kept out of line: inlined into a new/delete pair, the compiler takes malloc against delete
// for a mismatch.
__attribute__((noinline)) void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using webrtc::voe::kFrameSamples;
using webrtc::voe::virtual_audio_device;

constexpr double kFrameSeconds = 0.010;

std::vector<int16_t> speech_like_frames(int frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * kFrameSamples);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(6000 * std::sin(0.3 * double(i)) + 2000 * std::sin(0.071 * double(i)));
  return pcm;
}

struct null_transport : webrtc::Transport {
  std::vector<std::vector<uint8_t>> kept;
  bool keep = false;
  bool destination = true;
  bool HasDestination() const override { return destination; }
  int SendPacket(int, const void* data, size_t len) override {
    if (keep) kept.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
    return static_cast<int>(len);
  }
  int SendRTCPPacket(int, const void*, size_t) override { return 0; }
};

// One engine on the virtual device, with the processing the service switches on.
struct bench_engine {
  webrtc::VoiceEngine* engine = webrtc::VoiceEngine::Create();
  webrtc::VoEBase* base = webrtc::VoEBase::GetInterface(engine);
  webrtc::VoECodec* codec = webrtc::VoECodec::GetInterface(engine);
  webrtc::VoENetwork* network = webrtc::VoENetwork::GetInterface(engine);
  webrtc::VoEAudioProcessing* processing = webrtc::VoEAudioProcessing::GetInterface(engine);
  int channel;

  explicit bench_engine(int entry) {
    base->Init();
    channel = base->CreateChannel();
    webrtc::CodecInst c{};
    codec->GetCodec(entry, c);
    codec->SetSendCodec(channel, c);
    processing->SetNsStatus(true, webrtc::kNsDefault);
    processing->SetEcStatus(true, webrtc::kEcAec);
  }
  ~bench_engine() {
    base->Terminate();
    for (int left : {base->Release(), codec->Release(), network->Release(), processing->Release()}) (void)left;
    webrtc::VoiceEngine::Delete(engine);
  }
};

void use_device(const std::vector<int16_t>& pcm) {
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::virtual_device);
  auto& device = virtual_audio_device::instance();
  device.reset();
  auto at = std::make_shared<size_t>(0);
  device.set_capture([&pcm, at](int16_t* frame, int samples) {
    std::copy_n(pcm.begin() + static_cast<long>(*at), samples, frame);
    *at = (*at + static_cast<size_t>(samples)) % pcm.size();
  });
}

void report(benchmark::State& state, long allocated) {
  // Shown as time: the processing time one second of audio costs (10 ms would be 1 % of real time).
  state.counters["per_audio_second"] =
      benchmark::Counter(kFrameSeconds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

// Capture, processing, encoding and packet out, one frame per iteration.
void send_path(benchmark::State& state) {
  auto pcm = speech_like_frames(600);
  use_device(pcm);
  bench_engine e(static_cast<int>(state.range(0)));
  null_transport transport;
  e.network->RegisterExternalTransport(e.channel, transport);
  e.base->StartSend(e.channel);
  virtual_audio_device::instance().pump(100);  // warm up

  long before = allocations;
  for (auto _ : state) virtual_audio_device::instance().pump(1);
  report(state, allocations - before);
  e.network->DeRegisterExternalTransport(e.channel);
}

// Packet in, jitter buffer, decoding and playout, one frame per iteration.
void receive_path(benchmark::State& state) {
  int entry = static_cast<int>(state.range(0));
  auto pcm = speech_like_frames(600);
  use_device(pcm);
  std::vector<std::vector<uint8_t>> packets;
  {
    bench_engine source(entry);
    null_transport keep;
    keep.keep = true;
    source.network->RegisterExternalTransport(source.channel, keep);
    source.base->StartSend(source.channel);
    virtual_audio_device::instance().pump(600);
    source.network->DeRegisterExternalTransport(source.channel);
    packets = std::move(keep.kept);
  }
  bench_engine e(entry);
  e.base->StartReceive(e.channel);
  e.base->StartPlayout(e.channel);
  const int frames_per_packet = 600 / static_cast<int>(packets.size());

  // The recorded packets again and again, renumbered so that the stream goes on.
  auto next_packet = [&, index = size_t(0)]() mutable -> const std::vector<uint8_t>& {
    auto& p = packets[index % packets.size()];
    if (index++ >= packets.size()) {
      uint16_t sequence = static_cast<uint16_t>((p[2] << 8 | p[3]) + packets.size());
      uint32_t timestamp = (uint32_t(p[4]) << 24 | p[5] << 16 | p[6] << 8 | p[7]) + 600 * kFrameSamples;
      p[2] = static_cast<uint8_t>(sequence >> 8);
      p[3] = static_cast<uint8_t>(sequence);
      for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
    }
    return p;
  };
  long before = allocations;
  long frame = 0;
  for (auto _ : state) {
    if (frame % frames_per_packet == 0) {
      const auto& p = next_packet();
      e.network->ReceivedRTPPacket(e.channel, p.data(), p.size());
    }
    virtual_audio_device::instance().pump(1);
    ++frame;
  }
  report(state, allocations - before);
}

// The floor: the bare library on the same frames.
void bare_g729(benchmark::State& state) {
  auto pcm = speech_like_frames(600);
  auto* encoder = initBcg729EncoderChannel(0);
  auto* decoder = initBcg729DecoderChannel();
  uint8_t bits[10];
  uint8_t length = 0;
  int16_t out[kFrameSamples];
  size_t at = 0;
  long before = allocations;
  for (auto _ : state) {
    bcg729Encoder(encoder, pcm.data() + at, bits, &length);
    bcg729Decoder(decoder, bits, length, 0, 0, 0, out);
    benchmark::DoNotOptimize(out);
    at = (at + kFrameSamples) % pcm.size();
  }
  report(state, allocations - before);
  closeBcg729EncoderChannel(encoder);
  closeBcg729DecoderChannel(decoder);
}

// One 10 ms frame of a G.711 call as the service sets it up: the call channel sends and plays the
// far end (noise suppression both ways, echo cancelling), and the recording channel codes iLBC
// when it has a destination (argument 1) and nothing when it has none (argument 0).
void call_frame(benchmark::State& state) {
  auto pcm = speech_like_frames(600);
  use_device(pcm);
  bench_engine e(webrtc::kCodecEntryPcma);
  webrtc::CodecInst g711{};
  e.codec->GetCodec(webrtc::kCodecEntryPcma, g711);
  g711.pacsize = 160;
  e.codec->SetSendCodec(e.channel, g711);
  e.processing->SetRxNsStatus(e.channel, true, webrtc::kNsDefault);
  const int recording = e.base->CreateChannel();
  webrtc::CodecInst ilbc{};
  e.codec->GetCodec(webrtc::kCodecEntryIlbc, ilbc);
  e.codec->SetSendCodec(recording, ilbc);
  null_transport call, recorder;
  recorder.destination = state.range(0) != 0;
  e.network->RegisterExternalTransport(e.channel, call);
  e.network->RegisterExternalTransport(recording, recorder);
  e.base->StartSend(e.channel);
  e.base->StartReceive(e.channel);
  e.base->StartPlayout(e.channel);
  e.base->StartSend(recording);
  virtual_audio_device::instance().pump(100);

  long before = allocations;
  for (auto _ : state) virtual_audio_device::instance().pump(1);
  report(state, allocations - before);
  e.network->DeRegisterExternalTransport(e.channel);
  e.network->DeRegisterExternalTransport(recording);
}

// Floors of the call frame: the bare A-law codec (one frame each way) and the bare noise
// suppressor, on the same frames.
void bare_alaw(benchmark::State& state) {
  auto pcm = speech_like_frames(600);
  uint8_t bits[kFrameSamples];
  int16_t out[kFrameSamples];
  size_t at = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrameSamples; ++i) bits[i] = webrtc::voe::alaw_encode(pcm[at + static_cast<size_t>(i)]);
    for (int i = 0; i < kFrameSamples; ++i) out[i] = webrtc::voe::alaw_decode(bits[i]);
    benchmark::DoNotOptimize(out);
    at = (at + kFrameSamples) % pcm.size();
  }
  report(state, 0);
}

void bare_noise_suppressor(benchmark::State& state) {
  auto pcm = speech_like_frames(600);
  webrtc::voe::audio_processor ns;
  ns.set_noise_suppression(true, webrtc::voe::noise_level::moderate);
  int16_t frame[kFrameSamples];
  size_t at = 0;
  for (auto _ : state) {
    std::copy_n(pcm.begin() + static_cast<long>(at), kFrameSamples, frame);
    ns.process(frame, 0);
    benchmark::DoNotOptimize(frame);
    at = (at + kFrameSamples) % pcm.size();
  }
  report(state, 0);
}

// The near end's floor: the bare echo canceller and noise suppressor, one frame heard and one
// frame of microphone, as the call sets them up.
void bare_echo_canceller(benchmark::State& state) {
  auto pcm = speech_like_frames(600);
  webrtc::voe::audio_processor near_end;
  near_end.set_noise_suppression(true, webrtc::voe::noise_level::moderate);
  near_end.set_echo_cancelling(true, webrtc::voe::echo_mode::full);
  int16_t frame[kFrameSamples];
  size_t at = 0;
  for (auto _ : state) {
    near_end.analyze_far_end(pcm.data() + at);
    std::copy_n(pcm.begin() + static_cast<long>((at + 8 * kFrameSamples) % pcm.size()), kFrameSamples, frame);
    near_end.process(frame, 10);
    benchmark::DoNotOptimize(frame);
    at = (at + kFrameSamples) % pcm.size();
  }
  report(state, 0);
}

}  // namespace

BENCHMARK(call_frame)->Arg(0)->Arg(1)->ArgName("recorder");
BENCHMARK(bare_alaw);
BENCHMARK(bare_noise_suppressor);
BENCHMARK(bare_echo_canceller);
BENCHMARK(send_path)->Arg(webrtc::kCodecEntryPcma)->Arg(webrtc::kCodecEntryG729)->ArgName("entry");
BENCHMARK(receive_path)->Arg(webrtc::kCodecEntryPcma)->Arg(webrtc::kCodecEntryG729)->ArgName("entry");
BENCHMARK(bare_g729);

BENCHMARK_MAIN();
