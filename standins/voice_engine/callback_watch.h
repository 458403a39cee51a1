#pragma once
// Whether a sound device's callbacks have stopped coming (its server ended or hangs). A device is
// starting until its callbacks have come over a second: its first may take seconds (a server's stream
// that waits for its first large block, a headset switching its profile), and an idle monitor may call
// back once and then only seconds later. Slow is not lost: a starting device counts as lost only past
// the start grace, and then once none came for a second. A running device is lost once none came for a
// second, or for a few of its longest gaps yet (a server with long periods calls back less often).

#include <algorithm>
#include <chrono>

namespace webrtc::voe {

class callback_watch {
 public:
  using clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kStartGrace{8};
  static constexpr std::chrono::milliseconds kDeviceSilence{1000};
  static constexpr int kGapsOfSilence = 3;

  explicit callback_watch(clock::time_point started) : started(started), last_progress(started) {}

  // `callbacks`: the device's count of callbacks by `now`. True once the device is lost.
  bool lost(unsigned callbacks, clock::time_point now) {
    if (callbacks != seen) {
      if (seen == 0) first_progress = now;
      if (seen > 0) longest_gap = std::max(longest_gap, now - last_progress);
      running = running || now - first_progress >= kDeviceSilence;
      seen = callbacks;
      last_progress = now;
      return false;
    }
    const clock::duration silence = now - last_progress;
    if (!running) return now - started >= kStartGrace && (seen == 0 || silence >= kDeviceSilence);
    return silence >= std::max<clock::duration>(kDeviceSilence, kGapsOfSilence * longest_gap);
  }

 private:
  const clock::time_point started;
  unsigned seen = 0;
  bool running = false;
  clock::time_point first_progress, last_progress;
  clock::duration longest_gap{};
};

}  // namespace webrtc::voe
