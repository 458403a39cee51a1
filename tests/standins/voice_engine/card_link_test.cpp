// The card link between a card and the call's frame clock, on a simulated clock: cards of the periods
// servers offer, whose clock runs 0.1% fast or slow against the system's, for a quarter of an hour.
// Each sample carries its own number, so the delay is read from what comes out: it stays flat (the
// drift is bridged), and after the first seconds no frame is short of samples.

#include "standins/voice_engine/card_link.h"

#include "standins/voice_engine/device_period.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <vector>

namespace {

namespace voe = webrtc::voe;
using voe::kFrameSamples;

constexpr double kFrameSeconds = 0.01;
constexpr double kLength = 15 * 60;  // long enough for 0.1% to be most of a second
constexpr double kSettle = 20;     // seconds the band may take to be reached
constexpr long kNumbers = 20000;   // samples carry their number modulo this, offset from silence
constexpr long kFlat = 3 * kFrameSamples;  // how far the delay's floor may move

struct card {
  int rate;
  long period;   // frames at the card's rate
  double drift;  // its clock against the system's
};

int16_t numbered(long n) { return static_cast<int16_t>(1000 + n % kNumbers); }

// The sample number `value` carries, the one nearest `expected`.
long number_of(int16_t value, long expected) {
  const long base = value - 1000;
  return base + kNumbers * std::lround(static_cast<double>(expected - base) / kNumbers);
}

struct outcome {
  long short_frames = 0;         // after the settling: frames with samples missing
  long floor_low = 1L << 40;     // the lowest and highest of each minute's least delay, in samples
  long floor_high = -(1L << 40);
};

struct minute_floor {
  outcome& out;
  double minute = -1;
  long least = 1L << 40;
  void see(double t, long delay) {
    if (t < kSettle) return;
    if (std::floor(t / 60) != minute) close(), minute = std::floor(t / 60);
    least = std::min(least, delay);
  }
  void close() {
    if (minute >= 0 && least < (1L << 40)) {
      out.floor_low = std::min(out.floor_low, least);
      out.floor_high = std::max(out.floor_high, least);
    }
    least = 1L << 40;
  }
};

// The card delivers a period at a time; the frame clock takes a frame every 10 ms.
outcome capture(const card& c) {
  voe::card_link link;
  outcome out;
  minute_floor floor{out};
  const double period_seconds = static_cast<double>(c.period) / c.rate / (1 + c.drift);
  const double per_period = static_cast<double>(c.period) * voe::kSampleRate / c.rate;
  double next_period = 0.3, next_frame = 0, owed = 0;
  long delivered = 0, expected = 0;
  std::vector<int16_t> block;
  while (next_frame < kLength) {
    if (next_period <= next_frame) {
      owed += per_period;
      block.clear();
      for (; owed >= 1; owed -= 1) block.push_back(numbered(delivered++));
      link.captured(block.data(), block.size());
      next_period += period_seconds;
      continue;
    }
    int16_t frame[kFrameSamples];
    link.take_capture(frame);
    if (next_frame > kSettle && std::count(frame, frame + kFrameSamples, 0) > 0) ++out.short_frames;
    if (frame[0] != 0) {
      expected = number_of(frame[0], expected);
      floor.see(next_frame, delivered - expected);
      expected += kFrameSamples;
    }
    next_frame += kFrameSeconds;
  }
  floor.close();
  return out;
}

// The frame clock gives a frame every 10 ms. The card's thread fills the device's ring as the device's
// period asks (device_period), looking every 10 ms of its own and after each request; the device takes
// a period at a time. The device's ring is at the card's rate; each frame fills rate / 8000 of it.
outcome playout(const card& c) {
  voe::card_link link;
  voe::device_period period(c.rate);
  outcome out;
  minute_floor floor{out};
  const double card_tick = kFrameSeconds / (1 + c.drift);
  const double period_seconds = static_cast<double>(c.period) / c.rate / (1 + c.drift);
  const long per_frame = kFrameSamples * c.rate / voe::kSampleRate;
  const auto at = [](double t) {
    return voe::device_period::clock::time_point{} + std::chrono::hours(1) +
           std::chrono::duration_cast<voe::device_period::clock::duration>(std::chrono::duration<double>(t));
  };
  std::deque<long> device;  // sample numbers, at the card's rate: a frame's number repeated
  double next_frame = 0, next_look = 0.3, next_period = 0.3 + period_seconds;
  long given = 0, expected = 0;
  while (next_frame < kLength) {
    const double now = std::min({next_frame, next_look, next_period});
    if (now == next_frame) {
      int16_t frame[kFrameSamples];
      for (auto& s : frame) s = numbered(given++);
      link.give_playout(frame);
      next_frame += kFrameSeconds;
    } else if (now == next_look) {
      const auto wanted = static_cast<long>(period.playout_target(at(now), static_cast<size_t>(per_frame)));
      int16_t frame[kFrameSamples];
      while (static_cast<long>(device.size()) < wanted && link.playout_ready() >= kFrameSamples) {
        link.take_playout(frame, kFrameSamples);
        for (int16_t s : frame) device.insert(device.end(), per_frame / kFrameSamples, expected = number_of(s, expected));
      }
      next_look += card_tick;
    } else {
      period.on_request(static_cast<size_t>(c.period), at(now));
      const long got = std::min<long>(c.period, static_cast<long>(device.size()));
      if (now > kSettle && got < c.period) ++out.short_frames;
      if (got > 0) floor.see(now, given - device.front());
      device.erase(device.begin(), device.begin() + got);
      next_period += period_seconds;
      next_look = now;  // the request wakes the card's thread
    }
  }
  floor.close();
  return out;
}

TEST(card_link, the_delay_stays_flat_whatever_the_cards_clock_does) {
  const std::vector<card> cards = {
      {48000, 256, 0.001}, {48000, 1024, -0.001}, {16000, 2048, 0.001},
      {16000, 2048, -0.001}, {48000, 8192, 0.001}, {48000, 1024, 0},
  };
  for (const auto& c : cards) {
    SCOPED_TRACE(::testing::Message() << c.rate << "/" << c.period << ", drift " << c.drift);
    for (const auto& [side, out] : {std::pair{"capture", capture(c)}, std::pair{"playout", playout(c)}}) {
      EXPECT_EQ(out.short_frames, 0) << side;
      EXPECT_LE(out.floor_high - out.floor_low, kFlat) << side << ": the delay moved from " << out.floor_low
                                                       << " to " << out.floor_high << " samples";
    }
  }
}

TEST(card_link, a_sample_is_dropped_or_said_twice_where_the_frame_is_quietest) {
  int16_t from[kFrameSamples + 1];
  for (int i = 0; i <= kFrameSamples; ++i) from[i] = static_cast<int16_t>(100 + i);
  from[30] = 1;
  int16_t out[kFrameSamples + 1];
  voe::respace(from, kFrameSamples + 1, out, kFrameSamples);
  EXPECT_EQ(out[29], 129);
  EXPECT_EQ(out[30], 131);
  voe::respace(from, kFrameSamples, out, kFrameSamples + 1);
  EXPECT_EQ(out[30], 1);
  EXPECT_EQ(out[31], 1);
  EXPECT_EQ(out[kFrameSamples], 100 + kFrameSamples - 1);
}

}  // namespace
