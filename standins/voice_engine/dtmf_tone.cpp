/*
 * Generates a key's tone as the sum of two rotating phasors, one for its keypad row and one for
 * its column. Once start has set them up, each fill continues where the last one stopped, until
 * the samples run out.
 */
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

// All arguments are checked before anything changes, so a refused call leaves a running tone
// alone. Event 5 is row 1, column 1: 770 Hz with 1336 Hz.
bool dtmf_tone::start(int event, int length_ms, int attenuation_db) {
  if (event < 0 || event >= kDtmfEvents || length_ms <= 0 || length_ms > kMaxLengthMs || attenuation_db < 0 ||
      attenuation_db > kMaxAttenuationDb)
    return false;
  low.start(kRows[kRow[event]]);
  high.start(kColumns[kColumn[event]]);
  // The two tones together peak at the attenuation below full scale.
  amplitude = 32767.0 * std::pow(10.0, -attenuation_db / 20.0) / 2;
  remaining = length_ms * kSampleRate / 1000;
  return true;
}

void dtmf_tone::oscillator::start(double frequency) {
  const double step = 2 * kPi * frequency / kSampleRate;
  re = 1;
  im = 0;
  step_re = std::cos(step);
  step_im = std::sin(step);
}

// A complex multiplication by the step turns the phasor. The new real part waits in turned_re
// because the imaginary part still needs the old one.
double dtmf_tone::oscillator::next() {
  const double value = im;
  const double turned_re = re * step_re - im * step_im;
  im = im * step_re + re * step_im;
  re = turned_re;
  return value;
}

void dtmf_tone::oscillator::renormalise() {
  // If the squared length has drifted to 1.002, the scale is 0.999, which brings it back to almost
  // exactly 1. Once a frame is enough for so small a drift.
  const double scale = 1.5 - 0.5 * (re * re + im * im);  // one Newton step towards length 1
  re *= scale;
  im *= scale;
}

// A tone may end inside a frame: 85 ms is 680 samples, eight full frames and then 40 samples,
// after which the frame keeps the audio it came with.
void dtmf_tone::fill(int16_t* frame) {
  for (int i = 0; i < kFrameSamples && remaining > 0; ++i, --remaining)
    frame[i] = static_cast<int16_t>(amplitude * (low.next() + high.next()));
  low.renormalise();
  high.renormalise();
}

}  // namespace webrtc::voe
