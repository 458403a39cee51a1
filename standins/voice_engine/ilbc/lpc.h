#pragma once
// Linear prediction: analysis, line spectral frequencies and their quantisation.

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

// Autocorrelation lags 0..lpc_order of n samples.
void autocorrelation(const float* x, int n, float* r);
// Levinson-Durbin: predictor a[0..lpc_order] with a[0] = 1 from autocorrelation r.
void levinson_durbin(const float* r, float* a);
// a_out[i] = a_in[i] * chirp^i: widens the formant peaks.
void bandwidth_expand(const float* a_in, float chirp, float* a_out);

// Line spectral frequencies in radians (0, pi), ascending. Returns false when the roots could not
// all be found (a badly conditioned predictor); lsf is then left untouched.
bool lpc_to_lsf(const float* a, float* lsf);
void lsf_to_lpc(const float* lsf, float* a);

// Split vector quantisation of one LSF vector: three indices and the quantised vector.
void quantize_lsf(const float* lsf, int* indices, float* quantized);
void dequantize_lsf(const int* indices, float* quantized);
// Keeps quantised LSFs ordered and apart, so that the synthesis filter stays stable.
void stabilize_lsf(float* lsf);

// out = weight * a + (1 - weight) * b, converted to a predictor.
void interpolate_lpc(const float* lsf_a, const float* lsf_b, float weight, float* a);

}  // namespace ilbc
