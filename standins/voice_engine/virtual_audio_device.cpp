#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/trace.h"
#include "standins/voice_engine/wav_file.h"

namespace webrtc::voe {

namespace {
constexpr size_t kKeptPlayout = 60 * kSampleRate;  // one minute
// The real-time clock wakes once a period, as a sound card's does, and runs its 10 ms ticks in it:
// half the wake-ups of a tick each, and a 20 ms packet has its audio at once.
constexpr int kTicksPerPeriod = 2;
constexpr auto kPeriod = std::chrono::milliseconds(10) * kTicksPerPeriod;
// A clock started again within a period of its stop goes on from it; later, the time between is a gap.
constexpr auto kResumeWithin = kPeriod;
}  // namespace

struct virtual_audio_device::state {
  std::mutex lock;
  std::vector<std::string> capture_names{"Virtual microphone"};
  std::vector<std::string> playout_names{"Virtual speaker"};
  generator source;
  std::vector<int16_t> file;
  size_t file_position = 0;
  // The most recent playout, as a ring that grows to its size as it fills (zeroing a minute's worth
  // at once held up the first call's start by milliseconds).
  std::vector<int16_t> played;
  size_t played_start = 0;
  size_t played_count = 0;
  bool keeping = true;
  wav_writer speaker;
  bool manual = true;
  // A sound card that runs: the clock's frames take its capture and give it their playout.
  std::shared_ptr<card_link> card;

  std::atomic<bool> running{false};
  std::atomic<bool> ticking{false};
  std::thread clock_thread;
  // The clock sleeps on this between periods, so that a stop (each device selection restarts the
  // device) does not wait out the rest of a period, and a new sender's first audio need not either.
  std::mutex clock_lock;
  std::condition_variable clock_wake;
  bool period_now = false;
  std::chrono::steady_clock::time_point next_period;  // when the clock runs its next period
  std::chrono::steady_clock::time_point stopped_at;

  void next_capture(int16_t* frame) {
    std::lock_guard<std::mutex> hold(lock);
    if (card) {
      card->take_capture(frame);
      return;
    }
    std::fill_n(frame, kFrameSamples, 0);
    if (file_position < file.size()) {
      size_t n = std::min<size_t>(kFrameSamples, file.size() - file_position);
      std::copy_n(file.begin() + static_cast<long>(file_position), n, frame);
      file_position += n;
    } else if (source) {
      source(frame, kFrameSamples);
    }
  }

  void keep_playout(const int16_t* frame) {
    std::lock_guard<std::mutex> hold(lock);
    if (card) {
      card->give_playout(frame);
      return;
    }
    if (keeping) keep(frame);
    speaker.write(frame, kFrameSamples);
    speaker.flush();
  }

  void keep(const int16_t* frame) {
    if (played.size() < kKeptPlayout) {
      played.insert(played.end(), frame, frame + kFrameSamples);
      played_count = played.size();
      return;
    }
    // Full: the oldest frame gives way. A minute is a whole number of frames, so a frame never wraps.
    std::copy_n(frame, kFrameSamples, played.begin() + static_cast<long>(played_start));
    played_start = (played_start + kFrameSamples) % kKeptPlayout;
  }

  std::vector<int16_t> take_played() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<int16_t> out(played_count);
    for (size_t i = 0; i < played_count; ++i) out[i] = played[(played_start + i) % kKeptPlayout];
    played.clear();
    played_start = played_count = 0;
    return out;
  }

  void capture_once() {
    int16_t frame[kFrameSamples];
    next_capture(frame);
    audio_hub::instance().capture_tick(frame);
  }

  void playout_once() {
    int16_t frame[kFrameSamples];
    audio_hub::instance().playout_tick(frame);
    keep_playout(frame);
  }

  // One thread keeps both directions' time, as pump() does: a tick captures, then plays.
  // A clock started again at once (a device chosen anew in a call) keeps the time it kept: the call's
  // frames neither lose the gap nor run a period twice. A clock that was behind when it stopped (a
  // busy machine) still owes those periods, and runs them at once.
  void start_clock() {
    std::chrono::steady_clock::time_point first;
    {
      std::lock_guard<std::mutex> hold(clock_lock);
      period_now = false;
      ticking = true;
      const auto now = std::chrono::steady_clock::now();
      if (now - stopped_at > kResumeWithin) next_period = now;
      first = next_period;
    }
    clock_thread = std::thread([this, first] {
      auto next = first;
      while (ticking) {
        for (int i = 0; i < kTicksPerPeriod; ++i) {
          capture_once();
          playout_once();
        }
        next += kPeriod;
        std::unique_lock<std::mutex> hold(clock_lock);
        next_period = next;
        clock_wake.wait_until(hold, next, [this] { return !ticking || period_now; });
        period_now = false;
      }
    });
  }

  // A sender that starts gets its next period of audio now rather than at the next wake-up; the
  // periods after it keep their times, so the frames are never more than a period ahead.
  void start_period_now() {
    {
      std::lock_guard<std::mutex> hold(clock_lock);
      if (!ticking || next_period - std::chrono::steady_clock::now() > kPeriod) return;
      period_now = true;
    }
    clock_wake.notify_all();
  }

  void stop_clock() {
    {
      std::lock_guard<std::mutex> hold(clock_lock);
      ticking = false;
    }
    clock_wake.notify_all();
    if (!clock_thread.joinable()) return;
    clock_thread.join();
    std::lock_guard<std::mutex> hold(clock_lock);
    stopped_at = std::chrono::steady_clock::now();
  }
};

// A process without a sound card may be given a microphone recording to speak and a file that
// records what its speaker plays (process tests between agents speak and hear through them).
virtual_audio_device::virtual_audio_device() : self(new state) {
  if (const char* path = std::getenv("ORVANTEL_VIRTUAL_MICROPHONE")) set_capture_file(path);
  if (const char* path = std::getenv("ORVANTEL_VIRTUAL_SPEAKER")) set_speaker_file(path);
}
virtual_audio_device::~virtual_audio_device() {
  self->stop_clock();
  delete self;
}

virtual_audio_device& virtual_audio_device::instance() {
  static virtual_audio_device device;
  return device;
}

void virtual_audio_device::set_device_names(std::vector<std::string> capture, std::vector<std::string> playout) {
  std::lock_guard<std::mutex> hold(self->lock);
  self->capture_names = std::move(capture);
  self->playout_names = std::move(playout);
}

void virtual_audio_device::set_capture(generator source) {
  std::lock_guard<std::mutex> hold(self->lock);
  self->source = std::move(source);
  self->file.clear();
  self->file_position = 0;
}

bool virtual_audio_device::set_capture_file(const std::string& path) {
  std::string error;
  auto audio = read_wav_8k_mono(path, error);
  if (audio.empty()) {
    trace(kTraceError, "virtual microphone: %s", error.c_str());
    return false;
  }
  std::lock_guard<std::mutex> hold(self->lock);
  self->file = std::move(audio);
  self->file_position = 0;
  return true;
}

bool virtual_audio_device::set_speaker_file(const std::string& path, int max_seconds) {
  std::lock_guard<std::mutex> hold(self->lock);
  self->speaker.close();
  if (path.empty()) return true;
  if (!self->speaker.open(path, 2L * kSampleRate * max_seconds)) {
    trace(kTraceError, "virtual speaker: cannot write %s", path.c_str());
    return false;
  }
  return true;
}

void virtual_audio_device::set_manual_clock(bool manual) {
  bool was_ticking = self->ticking;
  self->stop_clock();
  {
    std::lock_guard<std::mutex> hold(self->lock);
    self->manual = manual;
  }
  if ((was_ticking || self->running) && !manual) self->start_clock();
}

void virtual_audio_device::pump(int frames) {
  if (!self->running || self->ticking) return;
  for (int i = 0; i < frames; ++i) {
    self->capture_once();
    self->playout_once();
  }
}

std::vector<int16_t> virtual_audio_device::take_playout() { return self->take_played(); }

void virtual_audio_device::keep_playout(bool keep) {
  std::lock_guard<std::mutex> hold(self->lock);
  self->keeping = keep;
  if (!keep) {
    std::vector<int16_t>().swap(self->played);
    self->played_start = self->played_count = 0;
  }
}

void virtual_audio_device::reset() {
  set_manual_clock(true);
  std::lock_guard<std::mutex> hold(self->lock);
  self->capture_names = {"Virtual microphone"};
  self->playout_names = {"Virtual speaker"};
  self->source = nullptr;
  self->file.clear();
  self->file_position = 0;
  std::vector<int16_t>().swap(self->played);
  self->played_start = self->played_count = 0;
  self->keeping = true;
  self->speaker.close();
}

namespace {

class virtual_backend final : public device_backend {
 public:
  std::vector<std::string> capture_names() override { return names(true); }
  std::vector<std::string> playout_names() override { return names(false); }
  bool start(const std::string&, const std::string&) override;
  void stop() override;
  void sending_started() override;
  int echo_delay_ms() const override { return 10; }

 private:
  static std::vector<std::string> names(bool capture);
};

}  // namespace

// How the backend reaches the device's state.
struct virtual_device_access {
  static virtual_audio_device::state& of(virtual_audio_device& d) { return *d.self; }
};

namespace {

std::vector<std::string> virtual_backend::names(bool capture) {
  auto& s = virtual_device_access::of(virtual_audio_device::instance());
  std::lock_guard<std::mutex> hold(s.lock);
  return capture ? s.capture_names : s.playout_names;
}

bool virtual_backend::start(const std::string&, const std::string&) {
  auto& s = virtual_device_access::of(virtual_audio_device::instance());
  s.running = true;
  bool manual;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    manual = s.manual;
  }
  if (!manual) s.start_clock();
  return true;
}

void virtual_backend::stop() {
  auto& s = virtual_device_access::of(virtual_audio_device::instance());
  s.stop_clock();
  s.running = false;
}

void virtual_backend::sending_started() {
  virtual_device_access::of(virtual_audio_device::instance()).start_period_now();
}

}  // namespace

void use_card_link(std::shared_ptr<card_link> link) {
  auto& s = virtual_device_access::of(virtual_audio_device::instance());
  std::lock_guard<std::mutex> hold(s.lock);
  s.card = std::move(link);
}

std::unique_ptr<device_backend> make_virtual_backend() { return std::make_unique<virtual_backend>(); }

}  // namespace webrtc::voe
