#pragma once
// The scalar-coded start state: all-pass dispersion, one scale and 3-bit samples.

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

// Quantises n residual samples. synthesis_a is the quantised predictor of the sub-block where
// the state begins, weighting_a its perceptual weighting predictor.
void encode_start_state(const float* residual, int n, const float* synthesis_a,
                        const float* weighting_a, int& scale_index, int* indices);
void decode_start_state(int scale_index, const int* indices, int n, const float* synthesis_a,
                        float* out);

}  // namespace ilbc
