#include "standins/voice_engine/reception_statistics.h"

namespace webrtc::voe {

namespace {
size_t slot(int64_t number) { return static_cast<size_t>(number & 1023); }
}  // namespace

void reception_statistics::on_packet(uint16_t sequence, size_t payload_bytes) {
  bytes += payload_bytes;
  ++packets;
  if (!started) {
    started = true;
    lowest = highest = sequence;
    seen.set(slot(sequence));
    ++received;
    return;
  }
  int64_t number = highest + static_cast<int16_t>(sequence - static_cast<uint16_t>(highest));
  if (number <= highest - kWindow) return;  // too old to tell from a duplicate
  if (number > highest) {
    for (int64_t n = highest + 1; n <= number && n <= highest + kWindow; ++n) seen.reset(slot(n));
    highest = number;
  }
  if (number < lowest) lowest = number;
  if (seen.test(slot(number))) return;
  seen.set(slot(number));
  ++received;
}

CallStatistics reception_statistics::read() {
  uint64_t expected = started ? static_cast<uint64_t>(highest - lowest + 1) : 0;
  uint64_t expected_interval = expected - prior_expected;
  uint64_t received_interval = received - prior_received;
  prior_expected = expected;
  prior_received = received;

  CallStatistics stats{};
  if (expected_interval > received_interval) {
    uint64_t fraction = ((expected_interval - received_interval) << 8) / expected_interval;
    stats.fractionLost = static_cast<unsigned short>(fraction > 255 ? 255 : fraction);
  }
  stats.cumulativeLost = expected > received ? static_cast<unsigned int>(expected - received) : 0;
  stats.bytesReceived = bytes;
  stats.packetsReceived = packets;
  return stats;
}

}  // namespace webrtc::voe
