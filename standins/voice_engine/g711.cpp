#include "standins/voice_engine/g711.h"

namespace webrtc::voe {

namespace {
constexpr uint8_t kAlawToggle = 0x55;  // even bits are inverted on the line
}

uint8_t alaw_encode(int16_t sample) {
  // Work on the 13-bit magnitude; the sign goes to bit 7 (set for positive values).
  int value = sample >> 3;
  uint8_t sign = 0x80;
  if (value < 0) {
    value = -value - 1;
    sign = 0x00;
  }
  uint8_t code;
  if (value < 32) {
    code = static_cast<uint8_t>(value >> 1);
  } else {
    int segment = 1;
    while (value >= (64 << (segment - 1)) && segment < 7) ++segment;
    code = static_cast<uint8_t>((segment << 4) | ((value >> segment) & 0x0F));
  }
  return static_cast<uint8_t>((sign | code) ^ kAlawToggle);
}

int16_t alaw_decode(uint8_t code) {
  code ^= kAlawToggle;
  int segment = (code >> 4) & 0x07;
  int mantissa = code & 0x0F;
  int value = segment == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (segment - 1);
  return static_cast<int16_t>((code & 0x80) ? value : -value);
}

}  // namespace webrtc::voe
