// The loss rule against devices that call back late, slowly or not at all, on a simulated clock: a
// device still starting (a slow first callback, an idle monitor's late second one, a burst at the open)
// is not lost within the start grace; one that never calls back is lost at the grace; one that ran and
// stops is lost a second after its last callback, or a few of its longest gaps when they are longer.

#include "standins/voice_engine/callback_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using webrtc::voe::callback_watch;
using namespace std::chrono_literals;

struct device {
  const char* what;
  std::chrono::milliseconds first;   // the first callback, from the start
  std::chrono::milliseconds period;  // between callbacks after it
  int callbacks;                     // then it stops
  std::chrono::milliseconds lost_at; // when the watch must say lost (from the start), give or take a look
};

// The watch looks every 100 ms, as the device's threads do; when does it first say lost?
std::chrono::milliseconds lost_at(const device& d) {
  const auto start = callback_watch::clock::time_point{} + 1h;
  callback_watch watch(start);
  for (auto t = 0ms; t < 60s; t += 100ms) {
    unsigned count = 0;
    if (t >= d.first) count = static_cast<unsigned>(std::min<long>(d.callbacks, 1 + (t - d.first) / d.period));
    if (watch.lost(count, start + t)) return t;
  }
  return 60s;
}

TEST(callback_watch, a_device_is_lost_only_past_its_start_grace_or_after_it_stopped) {
  const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(callback_watch::kStartGrace);
  const std::vector<device> devices = {
      {"never calls back", 60s, 10ms, 0, grace},
      {"first callback after 2 s, then runs 10 s", 2000ms, 20ms, 500, 2000ms + 10000ms + 1000ms},
      {"first callback just inside the grace, then stops", grace - 200ms, 20ms, 1, grace - 200ms + 1000ms},
      {"large blocks every 740 ms, then stops", 300ms, 740ms, 10, 300ms + 9 * 740ms + 3 * 800ms},
      {"8192 frames at 8 kHz (1.024 s), then stops", 1024ms, 1024ms, 8, 8 * 1024ms + 3 * 1100ms},
      {"10 ms callbacks that stop at once", 10ms, 10ms, 100, grace},
      {"10 ms callbacks for 3 s, then stop", 10ms, 10ms, 300, 3000ms + 1000ms},
      {"one callback at once, the next 3 s later (an idle monitor), then stops", 10ms, 3000ms, 3, 6010ms + 3 * 3000ms},
  };
  for (const auto& d : devices) {
    const auto at = lost_at(d);
    // A look every 100 ms, and gaps seen in steps of the looks: a few looks either way.
    EXPECT_GE(at, d.lost_at - 400ms) << d.what;
    EXPECT_LE(at, d.lost_at + 400ms) << d.what;
  }
}

}  // namespace
