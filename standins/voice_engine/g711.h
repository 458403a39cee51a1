#pragma once
// G.711 A-law: one byte per sample.

#include <cstdint>

namespace webrtc::voe {

uint8_t alaw_encode(int16_t sample);
int16_t alaw_decode(uint8_t code);

}  // namespace webrtc::voe
