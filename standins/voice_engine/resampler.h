#pragma once
// Mono 16-bit sample-rate conversion (speexdsp).

#include <cstdint>

struct SpeexResamplerState_;

namespace webrtc::voe {

class resampler {
 public:
  resampler(int from_rate, int to_rate);
  ~resampler();
  resampler(const resampler&) = delete;
  resampler& operator=(const resampler&) = delete;

  // Consumes up to in_count samples and writes up to out_capacity; counts are updated to what
  // was used and produced.
  void process(const int16_t* in, uint32_t& in_count, int16_t* out, uint32_t& out_capacity);

 private:
  SpeexResamplerState_* state = nullptr;
};

}  // namespace webrtc::voe
