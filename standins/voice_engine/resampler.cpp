/*
 * Converts through a speexdsp resampler, or copies the samples as they are when both rates are
 * equal and no resampler was made.
 */
#include "standins/voice_engine/resampler.h"

#include <speex/speex_resampler.h>

#include <algorithm>

namespace webrtc::voe {

namespace {
constexpr int kQuality = 5;  // speexdsp's VoIP setting
}

resampler::resampler(int from_rate, int to_rate) {
  if (from_rate != to_rate) {
    state = speex_resampler_init(1, static_cast<spx_uint32_t>(from_rate), static_cast<spx_uint32_t>(to_rate),
                                 kQuality, nullptr);
  }
}

resampler::~resampler() {
  if (state) speex_resampler_destroy(state);
}

void resampler::process(const int16_t* in, uint32_t& in_count, int16_t* out, uint32_t& out_capacity) {
  if (!state) {
    // The smaller count limits the copy and both counts report it: 160 samples with room for 100
    // copy 100, and the caller still has 60.
    uint32_t n = std::min(in_count, out_capacity);
    std::copy(in, in + n, out);
    in_count = out_capacity = n;
    return;
  }
  speex_resampler_process_int(state, 0, in, &in_count, out, &out_capacity);
}

}  // namespace webrtc::voe
