#pragma once
// The codec's direct-form filters. Each memory holds the last lpc_order values, oldest first.

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

// out = A(z) in (prediction error filter); mem holds past inputs.
void analysis_filter(const float* a, const float* in, float* out, int n, float* mem);
// io = io / A(z) in place; mem holds past outputs.
void synthesis_filter(const float* a, float* io, int n, float* mem);

// Second-order section with its two past inputs and outputs.
class biquad {
public:
    explicit biquad(const biquad_coefficients& c) : c_(c) {}
    float step(float x);

private:
    biquad_coefficients c_;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace ilbc
