#include <portaudio.h>

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/callback_watch.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/device_period.h"
#include "standins/voice_engine/resampler.h"
#include "standins/voice_engine/sample_ring.h"
#include "standins/voice_engine/sound_card/sound_library.h"
#include "standins/voice_engine/trace.h"

namespace webrtc::voe {

namespace {

constexpr int kMaxDeviceTick = 192000 / 100;  // samples per 10 ms at the highest rate we open
// A thread waiting for the device looks at `running` at least this often.
constexpr std::chrono::milliseconds kLongestDeviceWait{100};
// The playout thread fills its ring at the device's pace, a tick at a time.
constexpr std::chrono::milliseconds kPlayoutPace{10};

struct device_entry {
  PaDeviceIndex index;
  std::string name;
};

// Posted by the device's callback each time it has moved samples; waited for, a while at most, by the
// engine's thread of that direction.
class device_signal {
 public:
  device_signal() { sem_init(&posted, 0, 0); }
  ~device_signal() { sem_destroy(&posted); }
  device_signal(const device_signal&) = delete;
  device_signal& operator=(const device_signal&) = delete;

  void post() { sem_post(&posted); }
  void wait(std::chrono::milliseconds longest = kLongestDeviceWait) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto wait_ns = std::chrono::nanoseconds(longest).count();
    deadline.tv_nsec += static_cast<long>(wait_ns);
    deadline.tv_sec += deadline.tv_nsec / 1000000000;
    deadline.tv_nsec %= 1000000000;
    while (sem_clockwait(&posted, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
    }
  }

 private:
  sem_t posted;
};

// The sound card through PortAudio's callbacks, which only move samples between the device and a
// ring of each direction (no lock, nothing allocated): some of the library's back-ends mishandle its
// blocking calls with a mono 16-bit stream. Each direction has a thread of its own that the device
// paces through its ring; audio is resampled there between the device's rate and the engine's, and
// passed through the card link to the call's frame clock.
// Callbacks that stop coming are reported once, through `stalled`, and the threads end: stopping the
// stream may then never return, and is left to the caller to bound.
class portaudio_backend final : public device_backend {
 public:
  explicit portaudio_backend(std::function<void()> stalled) : stalled(std::move(stalled)) { list_devices(); }
  ~portaudio_backend() override { stop(); }
  portaudio_backend(const portaudio_backend&) = delete;
  portaudio_backend& operator=(const portaudio_backend&) = delete;

  bool empty() const { return inputs.empty() && outputs.empty(); }

  std::vector<std::string> capture_names() override { return names(inputs); }
  std::vector<std::string> playout_names() override { return names(outputs); }

  void connect(std::shared_ptr<card_link> to) override { link = std::move(to); }

  bool start(const std::string& capture, const std::string& playout) override {
    stop();
    if (!link) return false;
    bool ok = open(input, pick(inputs, capture, Pa_GetDefaultInputDevice()), true) &&
              open(output, pick(outputs, playout, Pa_GetDefaultOutputDevice()), false);
    if (!ok) {
      close_streams();
      return false;
    }
    running = true;
    capture_thread = std::thread([this] { capture_loop(); });
    playout_thread = std::thread([this] { playout_loop(); });
    return true;
  }

  void stop() override {
    running = false;
    if (capture_thread.joinable()) capture_thread.join();
    if (playout_thread.joinable()) playout_thread.join();
    close_streams();
  }

  int echo_delay_ms() const override { return delay; }

 private:
  struct stream {
    PaStream* handle = nullptr;
    int rate = 0;
    std::unique_ptr<resampler> convert;
    std::unique_ptr<sample_ring> ring;  // at the device's rate
    device_signal moved;
    std::unique_ptr<device_period> period;  // playout: how much the device asks for at once, and when
    std::atomic<unsigned> callbacks{0};
  };

  // Whether the stream's callbacks have stopped coming; reports it, once, when they have.
  class watchdog {
   public:
    watchdog(portaudio_backend& owner, const stream& s) : owner(owner), watched(s) {}
    bool device_gone() {
      if (!watch.lost(watched.callbacks.load(std::memory_order_relaxed), callback_watch::clock::now())) return false;
      owner.report_stall();
      return true;
    }

   private:
    portaudio_backend& owner;
    const stream& watched;
    callback_watch watch{callback_watch::clock::now()};
  };

  void report_stall() {
    if (running.exchange(false) && stalled) stalled();
  }

  void list_devices() {
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (!info) continue;
      if (info->maxInputChannels > 0) inputs.push_back({i, info->name});
      if (info->maxOutputChannels > 0) outputs.push_back({i, info->name});
    }
  }

  static std::vector<std::string> names(const std::vector<device_entry>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d.name);
    return out;
  }

  // The device of that name, or the default for an empty name or one no longer listed.
  static PaDeviceIndex pick(const std::vector<device_entry>& list, const std::string& name, PaDeviceIndex fallback) {
    for (const auto& d : list)
      if (!name.empty() && d.name == name) return d.index;
    return fallback;
  }

  bool open(stream& s, PaDeviceIndex device, bool capture) {
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) return false;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    if (api && api->type == paJACK && !jack_devices_usable()) {
      trace(kTraceError, "not opening \"%s\": a sound server went away, JACK devices open again once the service restarts",
            info->name);
      return false;
    }
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = 1;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = capture ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    // The engine's own rate when the device takes it, else the device's.
    int rate = kSampleRate;
    if (Pa_IsFormatSupported(capture ? &parameters : nullptr, capture ? nullptr : &parameters, rate) != paNoError)
      rate = static_cast<int>(info->defaultSampleRate);
    if (rate <= 0 || rate / 100 > kMaxDeviceTick) return false;
    s.rate = rate;
    s.ring = std::make_unique<sample_ring>(device_ring_samples(rate));
    s.period = std::make_unique<device_period>(rate);
    s.callbacks = 0;
    s.convert = capture ? std::make_unique<resampler>(rate, kSampleRate) : std::make_unique<resampler>(kSampleRate, rate);
    // The device's own period: each callback moves what the device has, however much.
    PaError error = Pa_OpenStream(&s.handle, capture ? &parameters : nullptr, capture ? nullptr : &parameters, rate,
                                  paFramesPerBufferUnspecified, paClipOff, capture ? on_capture : on_playout, &s);
    if (error == paNoError) error = Pa_StartStream(s.handle);
    if (error != paNoError) {
      trace(kTraceError, "cannot open %s \"%s\": %s", capture ? "capture device" : "playout device", info->name,
            Pa_GetErrorText(error));
      return false;
    }
    if (const PaStreamInfo* si = Pa_GetStreamInfo(s.handle)) {
      double seconds = capture ? si->inputLatency : si->outputLatency;
      delay = capture ? static_cast<int>(seconds * 1000) : delay + static_cast<int>(seconds * 1000);
    }
    return true;
  }

  void close_streams() {
    for (stream* s : {&input, &output}) {
      if (!s->handle) continue;
      Pa_StopStream(s->handle);
      Pa_CloseStream(s->handle);
      s->handle = nullptr;
      s->convert.reset();
      s->ring.reset();
    }
  }

  // The device's callbacks, on the library's thread: samples in or out of the ring, nothing else.
  static int on_capture(const void* in, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* data) {
    auto& s = *static_cast<stream*>(data);
    if (in) s.ring->push(static_cast<const int16_t*>(in), frames);  // what the engine has not taken in time is lost
    s.callbacks.fetch_add(1, std::memory_order_relaxed);
    s.moved.post();
    return paContinue;
  }

  static int on_playout(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* data) {
    auto& s = *static_cast<stream*>(data);
    auto* samples = static_cast<int16_t*>(out);
    const size_t given = s.ring->pop(samples, frames);
    std::fill(samples + given, samples + frames, int16_t{0});  // the engine was late: silence
    s.period->on_request(frames, device_period::clock::now());
    s.callbacks.fetch_add(1, std::memory_order_relaxed);
    s.moved.post();
    return paContinue;
  }

  void capture_loop() {
    int16_t device_tick[kMaxDeviceTick];
    int16_t pending[2 * kFrameSamples];
    uint32_t pending_count = 0;
    const auto tick = static_cast<size_t>(input.rate / 100);
    watchdog device(*this, input);
    while (running && !device.device_gone()) {
      input.moved.wait();
      for (size_t got; running && (got = input.ring->pop(device_tick, tick)) > 0;) {
        uint32_t in_count = static_cast<uint32_t>(got);
        uint32_t out_count = 2 * kFrameSamples - pending_count;
        input.convert->process(device_tick, in_count, pending + pending_count, out_count);
        pending_count += out_count;
        while (pending_count >= kFrameSamples) {
          link->captured(pending, kFrameSamples);
          std::copy(pending + kFrameSamples, pending + pending_count, pending);
          pending_count -= kFrameSamples;
        }
      }
    }
  }

  // Keeps the ring as full as the device's period needs by now (device_period), with what the frame
  // clock has given.
  void playout_loop() {
    int16_t frame[kFrameSamples];
    int16_t device_tick[kMaxDeviceTick + kFrameSamples];
    const auto tick = static_cast<size_t>(output.rate / 100);
    watchdog device(*this, output);
    while (running && !device.device_gone()) {
      // Never more than the ring holds, so a device asking for more than it does cannot spin us.
      const size_t wanted = output.period->playout_target(device_period::clock::now(), tick);
      const size_t ahead = std::min(wanted, output.ring->capacity());
      while (running && output.ring->size() < ahead && link->playout_ready() >= kFrameSamples) {
        link->take_playout(frame, kFrameSamples);
        uint32_t in_count = kFrameSamples;
        uint32_t out_count = static_cast<uint32_t>(sizeof device_tick / sizeof device_tick[0]);
        output.convert->process(frame, in_count, device_tick, out_count);
        output.ring->push(device_tick, out_count);
      }
      output.moved.wait(kPlayoutPace);
    }
  }

  std::vector<device_entry> inputs, outputs;
  stream input, output;
  std::shared_ptr<card_link> link;
  std::atomic<bool> running{false};
  std::thread capture_thread, playout_thread;
  int delay = 0;
  const std::function<void()> stalled;
};

}  // namespace

std::unique_ptr<device_backend> make_portaudio_backend(std::function<void()> stalled) {
  auto backend = std::make_unique<portaudio_backend>(std::move(stalled));
  if (backend->empty()) return nullptr;
  return backend;
}

}  // namespace webrtc::voe
