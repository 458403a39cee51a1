/*
 * Connects the sound card to audio_hub in mono 16-bit audio. The capture thread reads 10 ms from
 * the device, resamples it to kSampleRate and hands whole frames to the hub; the playout thread
 * asks the hub for a frame, resamples it and writes it out. start opens both streams before it
 * launches the threads, and stop joins the threads before it closes the streams. PortAudio must be
 * initialised before a backend is built, and the backend's destructor ends it.
 */
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/resampler.h"
#include "standins/voice_engine/sound_library_notes.h"
#include "standins/voice_engine/trace.h"

namespace webrtc::voe {

namespace {

constexpr int kMaxDeviceTick = 192000 / 100;  // samples per 10 ms at the highest rate we open

struct device_entry {
  PaDeviceIndex index;
  std::string name;
};

// The sound card through PortAudio's blocking calls, each direction on a thread of its own that
// the device paces; audio is resampled between the device's rate and the engine's.
class portaudio_backend final : public device_backend {
 public:
  portaudio_backend() { list_devices(); }
  ~portaudio_backend() override {
    // Threads and streams must be gone before PortAudio itself ends.
    stop();
    terminate_portaudio();
  }
  portaudio_backend(const portaudio_backend&) = delete;
  portaudio_backend& operator=(const portaudio_backend&) = delete;

  bool empty() const { return inputs.empty() && outputs.empty(); }

  std::vector<std::string> capture_names() override { return names(inputs); }
  std::vector<std::string> playout_names() override { return names(outputs); }

  bool start(int capture_index, int playout_index) override {
    // A restart has to join the old threads first: assigning to a std::thread that is still
    // joinable terminates the program.
    stop();
    // Capture must open before playout, because open() sets delay for capture and adds to it for
    // playout. If either fails, both are closed.
    bool ok = open(input, pick(inputs, capture_index, Pa_GetDefaultInputDevice()), true) &&
              open(output, pick(outputs, playout_index, Pa_GetDefaultOutputDevice()), false);
    if (!ok) {
      close_streams();
      return false;
    }
    // Set before the threads exist, or their loops could see false and end at once.
    running = true;
    capture_thread = std::thread([this] { capture_loop(); });
    playout_thread = std::thread([this] { playout_loop(); });
    return true;
  }

  void stop() override {
    running = false;
    // A loop leaves after its current blocking call, and the streams stay open until both have
    // left because they use the handles and resamplers. A loop that ended on an error still needs
    // its join. Calling this from either loop would make the thread join itself.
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
  };

  void list_devices() {
    // A negative count, PortAudio's way of reporting an error, leaves both lists empty. A device
    // with both directions enters both lists.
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

  // index is a position in our own list, not a PortAudio index. A negative or too large one
  // selects the system default, which may be paNoDevice; open() then refuses it.
  static PaDeviceIndex pick(const std::vector<device_entry>& list, int index, PaDeviceIndex fallback) {
    if (index >= 0 && static_cast<size_t>(index) < list.size()) return list[static_cast<size_t>(index)].index;
    return fallback;
  }

  bool open(stream& s, PaDeviceIndex device, bool capture) {
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) return false;
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = 1;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = capture ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    // The engine's own rate when the device takes it, else the device's.
    int rate = kSampleRate;
    if (Pa_IsFormatSupported(capture ? &parameters : nullptr, capture ? nullptr : &parameters, rate) != paNoError)
      rate = static_cast<int>(info->defaultSampleRate);
    // The loops' buffers are sized by kMaxDeviceTick, so a faster device must be refused here.
    if (rate <= 0 || rate / 100 > kMaxDeviceTick) return false;
    // Null callback arguments select the blocking read and write calls. One of the two parameter
    // pointers is null, so each stream runs in one direction.
    PaError error = Pa_OpenStream(&s.handle, capture ? &parameters : nullptr, capture ? nullptr : &parameters, rate,
                                  static_cast<unsigned long>(rate / 100), paClipOff, nullptr, nullptr);
    // If starting fails, the open handle stays in s and start() releases it through
    // close_streams().
    if (error == paNoError) error = Pa_StartStream(s.handle);
    if (error != paNoError) {
      trace(kTraceError, "cannot open %s \"%s\": %s", capture ? "capture device" : "playout device", info->name,
            Pa_GetErrorText(error));
      return false;
    }
    s.rate = rate;
    s.convert = capture ? std::make_unique<resampler>(rate, kSampleRate) : std::make_unique<resampler>(kSampleRate, rate);
    if (const PaStreamInfo* si = Pa_GetStreamInfo(s.handle)) {
      double seconds = capture ? si->inputLatency : si->outputLatency;
      // Each part is cut to whole milliseconds: 12.5 ms of capture and 20.5 ms of playout latency
      // give 12 + 20 = 32.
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
    }
  }

  void capture_loop() {
    int16_t device_tick[kMaxDeviceTick];
    int16_t pending[2 * kFrameSamples];
    uint32_t pending_count = 0;
    auto tick = static_cast<unsigned long>(input.rate / 100);
    while (running) {
      PaError error = Pa_ReadStream(input.handle, device_tick, tick);
      // An overflow means earlier input was lost, but this read still delivered samples. Any other
      // error ends only this thread; running stays true and playout goes on.
      if (error != paNoError && error != paInputOverflowed) {
        trace(kTraceError, "capture stopped: %s", Pa_GetErrorText(error));
        return;
      }
      uint32_t in_count = static_cast<uint32_t>(tick);
      // Fewer than kFrameSamples samples remain from the last round, so there is always room for
      // more than one frame. The count passed as room is afterwards taken as the number produced.
      uint32_t out_count = 2 * kFrameSamples - pending_count;
      input.convert->process(device_tick, in_count, pending + pending_count, out_count);
      pending_count += out_count;
      while (pending_count >= kFrameSamples) {
        audio_hub::instance().capture_tick(pending);
        // The remainder moves to the front for the next frame; std::copy allows this overlap
        // because the destination starts before the source.
        std::copy(pending + kFrameSamples, pending + pending_count, pending);
        pending_count -= kFrameSamples;
      }
    }
  }

  void playout_loop() {
    int16_t frame[kFrameSamples];
    int16_t device_tick[kMaxDeviceTick + kFrameSamples];
    while (running) {
      audio_hub::instance().playout_tick(frame);
      uint32_t in_count = kFrameSamples;
      uint32_t out_count = static_cast<uint32_t>(sizeof device_tick / sizeof device_tick[0]);
      output.convert->process(frame, in_count, device_tick, out_count);
      // This call blocks until the device has taken the samples, which paces the loop and with it
      // the hub's playout. An underflow is only a gap already heard, so the loop continues.
      PaError error = Pa_WriteStream(output.handle, device_tick, out_count);
      if (error != paNoError && error != paOutputUnderflowed) {
        trace(kTraceError, "playout stopped: %s", Pa_GetErrorText(error));
        return;
      }
    }
  }

  std::vector<device_entry> inputs, outputs;
  stream input, output;
  // Cleared by stop() on the caller's thread while both loops poll it, hence atomic.
  std::atomic<bool> running{false};
  std::thread capture_thread, playout_thread;
  int delay = 0;
};

}  // namespace

// Returns null when PortAudio cannot start or lists no device, so callers must test the result.
std::unique_ptr<device_backend> make_portaudio_backend() {
  if (initialize_portaudio_into_log() != paNoError) return nullptr;
  auto backend = std::make_unique<portaudio_backend>();
  if (backend->empty()) return nullptr;  // its destructor ends PortAudio
  return backend;
}

}  // namespace webrtc::voe
