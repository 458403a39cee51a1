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
  double low_step = 0, high_step = 0;  // radians per sample
  double low_phase = 0, high_phase = 0;
  double amplitude = 0;
  int remaining = 0;  // samples
};

}  // namespace webrtc::voe
