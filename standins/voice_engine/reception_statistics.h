#pragma once
// Loss and byte counters from received RTP sequence numbers; duplicates count once, and a pause
// in sending (hold) is not loss because numbering goes on without a gap.

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "standins/voice_engine/common_types.h"

namespace webrtc::voe {

class reception_statistics {
 public:
  void on_packet(uint16_t sequence, size_t payload_bytes);
  // Fraction lost since the previous call, and the totals.
  CallStatistics read();

 private:
  static constexpr int kWindow = 1024;  // packets remembered for duplicate detection

  bool started = false;
  int64_t lowest = 0;  // extended sequence numbers
  int64_t highest = 0;
  std::bitset<kWindow> seen;
  uint64_t received = 0;
  size_t bytes = 0;
  int packets = 0;
  uint64_t prior_expected = 0;
  uint64_t prior_received = 0;
};

}  // namespace webrtc::voe
