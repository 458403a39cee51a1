/*
 * Runs the prediction error filter, its inverse and a second-order section, carrying each filter's
 * past values between calls so that consecutive blocks join without a break.
 */
#include "standins/voice_engine/ilbc/filters.h"

#include <cstring>

namespace ilbc {

void analysis_filter(const float* a, const float* in, float* out, int n, float* mem) {
    float history[lpc_order + max_block_length];
    std::memcpy(history, mem, sizeof(float) * lpc_order);
    // Copying the input behind the memory lets x[-j] cross the block start, and lets out be the
    // same array as in. n may not exceed max_block_length.
    std::memcpy(history + lpc_order, in, sizeof(float) * n);
    for (int i = 0; i < n; ++i) {
        const float* x = history + lpc_order + i;
        float sum = x[0];
        for (int j = 1; j <= lpc_order; ++j) sum += a[j] * x[-j];
        out[i] = sum;
    }
    std::memcpy(mem, history + n, sizeof(float) * lpc_order);
}

void synthesis_filter(const float* a, float* io, int n, float* mem) {
    float history[lpc_order + max_block_length + lpc_order];
    std::memcpy(history, mem, sizeof(float) * lpc_order);
    for (int i = 0; i < n; ++i) {
        float* y = history + lpc_order + i;
        float sum = io[i];
        // The feedback reads outputs already written to history; a[0] is taken as 1.
        for (int j = 1; j <= lpc_order; ++j) sum -= a[j] * y[-j];
        *y = sum;
        io[i] = sum;
    }
    std::memcpy(mem, history + n, sizeof(float) * lpc_order);
}

float biquad::step(float x) {
    const float y = c_.b[0] * x + c_.b[1] * x1_ + c_.b[2] * x2_ - c_.a[1] * y1_ - c_.a[2] * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

}  // namespace ilbc
