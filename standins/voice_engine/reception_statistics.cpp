/*
 * Finds losses by comparing how many numbers lie between the lowest and the highest seen with how
 * many different ones came. on_packet widens the 16-bit numbers so that counting goes on past a
 * wrap. read gives the totals and the loss since its previous call, so each call starts a new
 * interval.
 */
#include "standins/voice_engine/reception_statistics.h"

namespace webrtc::voe {

namespace {
size_t slot(int64_t number) { return static_cast<size_t>(number & 1023); }
}  // namespace

void reception_statistics::restart(uint32_t ssrc, uint16_t sequence) {
  earlier_expected += expected_now();
  earlier_received += received;
  received = 1;
  started = true;
  source = ssrc;
  jump_to = -1;
  lowest = highest = sequence;
  seen.reset();
  seen.set(slot(sequence));
}

void reception_statistics::on_packet(uint32_t ssrc, uint16_t sequence, size_t payload_bytes) {
  bytes += payload_bytes;
  ++packets;
  if (!started || ssrc != source) return restart(ssrc, sequence);
  // The signed 16-bit difference takes the shorter way round: after 65535, sequence 2 is a step of
  // 3 and becomes 65538.
  int64_t number = highest + static_cast<int16_t>(sequence - static_cast<uint16_t>(highest));
  if (number > highest + kMaxDropout || number < highest - kMaxMisorder) {
    if (jump_to == sequence) return restart(ssrc, sequence);
    jump_to = static_cast<uint16_t>(sequence + 1);
    return;
  }
  jump_to = -1;
  if (number > highest) {
    // These slots may still hold marks of numbers 1024 earlier, which would make new packets look
    // like duplicates.
    for (int64_t n = highest + 1; n <= number && n <= highest + kWindow; ++n) seen.reset(slot(n));
    highest = number;
  }
  if (number < lowest) lowest = number;
  if (seen.test(slot(number))) return;
  seen.set(slot(number));
  ++received;
}

CallStatistics reception_statistics::read() {
  uint64_t expected = earlier_expected + expected_now();
  uint64_t all_received = earlier_received + received;
  uint64_t expected_interval = expected - prior_expected;
  uint64_t received_interval = all_received - prior_received;
  prior_expected = expected;
  prior_received = all_received;

  CallStatistics stats{};
  if (expected_interval > received_interval) {
    // In 256ths: 50 expected and 45 received give (5 << 8) / 50 = 25.
    uint64_t fraction = ((expected_interval - received_interval) << 8) / expected_interval;
    stats.fractionLost = static_cast<unsigned short>(fraction > 255 ? 255 : fraction);
  }
  stats.cumulativeLost = expected > all_received ? static_cast<unsigned int>(expected - all_received) : 0;
  stats.bytesReceived = bytes;
  stats.packetsReceived = packets;
  return stats;
}

}  // namespace webrtc::voe
