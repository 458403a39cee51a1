/*
 * Learns a device's period from the timing of its requests and derives from it how full the
 * playout ring should be.
 */
#include "standins/voice_engine/device_period.h"

#include <algorithm>

namespace webrtc::voe {

namespace {
constexpr size_t kRingMilliseconds = 500;
constexpr size_t kLongestPeriodsHeld = 3;
}  // namespace

size_t device_ring_samples(int rate) {
  // At 48000 Hz half a second is 24000 samples, so three longest periods, 24576, win; at 96000 Hz
  // half a second wins with 48000.
  return std::max(static_cast<size_t>(rate) * kRingMilliseconds / 1000, kLongestPeriodsHeld * kLongestDevicePeriod);
}

void device_period::on_request(size_t frames, clock::time_point now) {
  const auto half_played = std::chrono::duration_cast<clock::duration>(
      std::chrono::duration<double>(static_cast<double>(last_request_) / rate_ / 2));
  // At 48000 Hz, 1024 frames last 21.3 ms, so a second request within 10.7 ms joins the first and
  // the burst becomes 2048.
  burst_ = last_request_ > 0 && now - last_request_at_ < half_played ? burst_ + frames : frames;
  last_request_at_ = now;
  last_request_ = frames;
  if (burst_ > largest_.load(std::memory_order_relaxed)) largest_.store(burst_, std::memory_order_relaxed);
  asked_at_.store(now.time_since_epoch().count(), std::memory_order_release);
}

size_t device_period::playout_target(clock::time_point now, size_t tick) const {
  const size_t period = largest_burst();
  const clock::time_point asked_at{clock::duration(asked_at_.load(std::memory_order_acquire))};
  const double passed = std::chrono::duration<double>(now - asked_at).count() * rate_;
  // With a tick of 480 and a period of 2048, the target is 960 right after a request and grows to
  // at most 2528. Before any request the period is 0 and the target is one tick. A negative
  // elapsed time counts as 0, since it could not be converted to size_t.
  return tick + std::min(period, static_cast<size_t>(std::max(passed, 0.0)) + tick);
}

}  // namespace webrtc::voe
