#pragma once
// Loss and byte counters from received RTP sequence numbers; duplicates count once, and a pause
// in sending (hold) is not loss because numbering goes on without a gap. A new sender (another
// SSRC, or numbering that jumps and then goes on from there) starts a new count, as a transfer
// does; the totals keep what came before.

#include <bitset>
#include <cstddef>
#include <cstdint>

#include "standins/voice_engine/common_types.h"

namespace webrtc::voe {

class reception_statistics {
 public:
  void on_packet(uint32_t ssrc, uint16_t sequence, size_t payload_bytes);
  // Fraction lost since the previous call, and the totals.
  CallStatistics read();

 private:
  static constexpr int kWindow = 1024;     // packets remembered for duplicate detection
  static constexpr int kMaxDropout = 3000;  // a larger jump forward is a new sender, once confirmed
  static constexpr int kMaxMisorder = 100;  // so is a larger one back

  void restart(uint32_t ssrc, uint16_t sequence);
  uint64_t expected_now() const { return started ? static_cast<uint64_t>(highest - lowest + 1) : 0; }

  bool started = false;
  uint32_t source = 0;
  int64_t jump_to = -1;  // the number that confirms a jump
  uint64_t earlier_expected = 0;  // from senders before the current one
  uint64_t earlier_received = 0;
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
