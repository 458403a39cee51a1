#include "standins/voice_engine/dtmf_tone.h"

#include <cmath>

#include "standins/voice_engine/audio_device.h"

namespace webrtc::voe {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRows[4] = {697, 770, 852, 941};
constexpr double kColumns[3] = {1209, 1336, 1477};
// Keypad position of each event: 0-9, '*', '#'.
constexpr int kRow[kDtmfEvents] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
constexpr int kColumn[kDtmfEvents] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2};
constexpr int kMaxLengthMs = 60000;
constexpr int kMaxAttenuationDb = 36;

}  // namespace

bool dtmf_tone::start(int event, int length_ms, int attenuation_db) {
  if (event < 0 || event >= kDtmfEvents || length_ms <= 0 || length_ms > kMaxLengthMs || attenuation_db < 0 ||
      attenuation_db > kMaxAttenuationDb)
    return false;
  low_step = 2 * kPi * kRows[kRow[event]] / kSampleRate;
  high_step = 2 * kPi * kColumns[kColumn[event]] / kSampleRate;
  low_phase = high_phase = 0;
  // The two tones together peak at the attenuation below full scale.
  amplitude = 32767.0 * std::pow(10.0, -attenuation_db / 20.0) / 2;
  remaining = length_ms * kSampleRate / 1000;
  return true;
}

void dtmf_tone::fill(int16_t* frame) {
  for (int i = 0; i < kFrameSamples && remaining > 0; ++i, --remaining) {
    frame[i] = static_cast<int16_t>(amplitude * (std::sin(low_phase) + std::sin(high_phase)));
    low_phase = std::fmod(low_phase + low_step, 2 * kPi);
    high_phase = std::fmod(high_phase + high_step, 2 * kPi);
  }
}

}  // namespace webrtc::voe
