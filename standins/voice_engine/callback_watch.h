#pragma once
// Whether a sound device's callbacks have stopped coming (its server ended or hangs). A device is
// starting until its first callback, which may take seconds (a server's stream that waits for its first
// large block, a headset switching its profile): slow is not lost, so only a start grace without any
// callback counts as lost. From the first callback on, the device is lost once none came for a second,
// or for a few of its longest gaps yet (a server with long periods calls back less often).

#include <algorithm>
#include <chrono>

namespace webrtc::voe {

class callback_watch {
 public:
  using clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kStartGrace{8};
  static constexpr std::chrono::milliseconds kDeviceSilence{1000};
  static constexpr int kGapsOfSilence = 3;

  explicit callback_watch(clock::time_point started) : last_progress(started) {}

  // `callbacks`: the device's count of callbacks by `now`. True once the device is lost.
  bool lost(unsigned callbacks, clock::time_point now) {
    if (callbacks != seen) {
      if (seen > 0) longest_gap = std::max(longest_gap, now - last_progress);
      seen = callbacks;
      last_progress = now;
      return false;
    }
    const clock::duration allowed = seen == 0 ? clock::duration(kStartGrace)
                                              : std::max<clock::duration>(kDeviceSilence, kGapsOfSilence * longest_gap);
    return now - last_progress >= allowed;
  }

 private:
  unsigned seen = 0;
  clock::time_point last_progress;
  clock::duration longest_gap{};
};

}  // namespace webrtc::voe
