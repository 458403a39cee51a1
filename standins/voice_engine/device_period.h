#pragma once
// How much a sound device moves at once, and when, seen from its callbacks. A server hands the
// callback its period in one request or in several back to back (PortAudio's JACK back-end splits a
// period of 2048 frames into requests of 1024), so one request says little. The playout ring must
// hold a whole period before the device asks for it, and the engine fills it at the device's pace
// rather than a period at a time: the jitter buffer drained in bursts would run dry inside each one.

#include <atomic>
#include <chrono>
#include <cstddef>

namespace webrtc::voe {

// The longest period a sound server offers (JACK's largest), in frames.
constexpr size_t kLongestDevicePeriod = 8192;

// Samples a ring between the engine and a device at `rate` holds: half a second, and never less than
// a few of the longest periods, so that no period is cut however long the server makes it.
size_t device_ring_samples(int rate);

class device_period {
 public:
  using clock = std::chrono::steady_clock;

  explicit device_period(int rate) : rate_(rate) {}

  // The callback's side: a request for `frames` at `now`. One that comes before half of the previous
  // one could have been played belongs to the same period.
  void on_request(size_t frames, clock::time_point now);

  // The engine's side, any thread: the most samples the device has asked for in one period.
  size_t largest_burst() const { return largest_.load(std::memory_order_relaxed); }

  // How full the playout ring should be at `now`: a tick of margin, and as much of the next period
  // as will have passed a tick from now (the engine may sleep that long), so that the whole period is
  // there when the device asks again, a little early or late as it may be.
  size_t playout_target(clock::time_point now, size_t tick) const;

 private:
  const int rate_;
  // The callback's own.
  clock::time_point last_request_at_{};
  size_t last_request_ = 0;
  size_t burst_ = 0;
  // Read by the engine.
  std::atomic<size_t> largest_{0};
  std::atomic<clock::rep> asked_at_{0};  // the last request's time since the clock's epoch
};

}  // namespace webrtc::voe
