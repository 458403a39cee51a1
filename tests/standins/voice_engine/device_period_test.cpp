// The playout ring's pacing against devices of every period a server offers: the device's requests
// (a period in one request or split in several back to back) and the engine's thread waking each
// tick and filling the ring to the target, on a simulated clock. The device never runs dry after its
// first period, the ring holds little more than a period, and the engine's frames are taken evenly.

#include "standins/voice_engine/device_period.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using webrtc::voe::device_period;
using clock_type = device_period::clock;

constexpr auto kTick = std::chrono::milliseconds(10);

struct device {
  int rate;
  size_t period;    // frames
  size_t requests;  // the period is asked for in this many requests back to back
};

struct outcome {
  size_t short_after_first_period = 0;  // samples the device asked for and did not get
  size_t most_held = 0;                 // the ring's highest level
  size_t most_ticks_at_once = 0;        // after the first periods: the engine's frames taken in one go
};

outcome play(const device& d, std::chrono::seconds length) {
  device_period period(d.rate);
  const size_t tick = static_cast<size_t>(d.rate) / 100;
  const auto start = clock_type::time_point{} + std::chrono::hours(1);
  const auto period_length = std::chrono::duration_cast<clock_type::duration>(
      std::chrono::duration<double>(static_cast<double>(d.period) / d.rate));
  outcome out;
  size_t held = 0;
  bool settled = false;
  const auto fill = [&](clock_type::time_point now) {
    size_t ticks = 0;
    for (; held < period.playout_target(now, tick); ++ticks) held += tick;
    out.most_held = std::max(out.most_held, held);
    if (settled) out.most_ticks_at_once = std::max(out.most_ticks_at_once, ticks);
  };
  auto next_wake = start + std::chrono::milliseconds(3);  // not in step with the device
  for (int k = 1; start + k * period_length < start + length; ++k) {
    const auto burst_at = start + k * period_length;
    settled = k > 2;
    for (; next_wake < burst_at; next_wake += kTick) fill(next_wake);
    for (size_t r = 0; r < d.requests; ++r) {
      const size_t asked = d.period / d.requests;
      const size_t given = std::min(held, asked);
      held -= given;
      if (k > 1) out.short_after_first_period += asked - given;
      period.on_request(asked, burst_at + r * std::chrono::microseconds(50));
    }
    fill(burst_at + std::chrono::milliseconds(1));  // the device's post wakes the engine
  }
  return out;
}

TEST(DevicePeriod, TheRingHoldsEachWholePeriodAndLittleMore) {
  for (const device& d : {device{48000, 128, 1}, device{48000, 1024, 1}, device{48000, 2048, 2},
                          device{96000, 2048, 2}, device{48000, 8192, 8}, device{16000, 8192, 1},
                          device{44100, 4096, 4}}) {
    SCOPED_TRACE(std::to_string(d.rate) + " Hz, " + std::to_string(d.period) + " frames in " +
                 std::to_string(d.requests) + " requests");
    const outcome o = play(d, std::chrono::seconds(5));
    const size_t tick = static_cast<size_t>(d.rate) / 100;
    EXPECT_EQ(o.short_after_first_period, 0u);
    EXPECT_LE(o.most_held, d.period + 2 * tick) << "the ring holds more than a period and its margin";
    EXPECT_LE(o.most_held, webrtc::voe::device_ring_samples(d.rate)) << "the ring is too small for the period";
    EXPECT_LE(o.most_ticks_at_once, 2u) << "the engine is drained in bursts";
  }
}

TEST(DevicePeriod, RequestsBackToBackAreOnePeriodAndSpacedOnesAreNot) {
  device_period period(48000);
  const auto at = clock_type::time_point{} + std::chrono::hours(1);
  period.on_request(1024, at);
  period.on_request(1024, at + std::chrono::microseconds(100));
  EXPECT_EQ(period.largest_burst(), 2048u);
  // Each a period of 1024 after the last: no longer period than the one seen.
  for (int k = 1; k <= 4; ++k) period.on_request(1024, at + k * std::chrono::microseconds(21333));
  EXPECT_EQ(period.largest_burst(), 2048u);
  EXPECT_EQ(period.playout_target(at + std::chrono::hours(1), 480), 480u + 2048u) << "at most a period ahead";
}

}  // namespace
