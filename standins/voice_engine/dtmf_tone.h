#pragma once
// In-band DTMF: the two-frequency tone of one key, replacing the sent audio while it lasts.

#include <cstdint>

namespace webrtc::voe {

constexpr int kDtmfEvents = 12;  // 0-9, 10 = '*', 11 = '#'

class dtmf_tone {
 public:
  // False for an event outside 0..11 or a length or attenuation out of range.
  bool start(int event, int length_ms, int attenuation_db);
  bool active() const { return remaining > 0; }
  // Writes the next 10 ms of the tone; nothing when no tone is active.
  void fill(int16_t* frame);

 private:
  // Each tone is a unit phasor turned by a fixed step per sample: no sine per sample.
  struct oscillator {
    double re = 1, im = 0;            // cos and sin of the phase
    double step_re = 1, step_im = 0;  // cos and sin of the step
    void start(double frequency);
    double next();                    // the sine at this sample, then one step on
    void renormalise();               // keeps the length at 1 against rounding
  };
  oscillator low, high;
  double amplitude = 0;
  int remaining = 0;  // samples
};

}  // namespace webrtc::voe
