#include "standins/voice_engine/ilbc/start_state.h"

#include <algorithm>
#include <cmath>

namespace ilbc {

namespace {

constexpr float scale_target = 4.5f;  // largest normalised sample
constexpr int scale_levels = 64;

// Filters in (n samples, zero-padded to 2n) through the all-pass whose numerator is the
// predictor reversed, and folds the tail back onto the head: a circular convolution.
void circular_allpass(const float* a, const float* in, int n, float* folded) {
    float x[2 * max_state_short_length] = {};
    std::copy(in, in + n, x);
    float y[2 * max_state_short_length];
    for (int i = 0; i < 2 * n; ++i) {
        float sum = 0;
        for (int j = 0; j <= lpc_order && j <= i; ++j) sum += a[lpc_order - j] * x[i - j];
        for (int j = 1; j <= lpc_order && j <= i; ++j) sum -= a[j] * y[i - j];
        y[i] = sum;
    }
    for (int k = 0; k < n; ++k) folded[k] = y[k] + y[k + n];
}

// The scale levels as linear amplitudes, and the amplitudes halfway (in log terms) between
// neighbouring levels: made once, so a frame takes no logarithm or power.
struct scale_tables {
    float amplitude[scale_levels];
    float boundary[scale_levels - 1];
};

const scale_tables& scales() {
    static const scale_tables tables = [] {
        scale_tables t{};
        for (int i = 0; i < scale_levels; ++i) t.amplitude[i] = std::pow(10.0f, state_scale_levels[i]);
        for (int i = 0; i + 1 < scale_levels; ++i)
            t.boundary[i] = std::pow(10.0f, 0.5f * (state_scale_levels[i] + state_scale_levels[i + 1]));
        return t;
    }();
    return tables;
}

// The level nearest to log10(peak), the lower one on a tie.
int nearest_scale(float peak) {
    const auto& t = scales();
    const float* end = t.boundary + (scale_levels - 1);
    return int(std::lower_bound(t.boundary, end, std::max(peak, 1.0f)) - t.boundary);
}

int nearest(const float* table, int size, float value) {
    int best = 0;
    for (int i = 1; i < size; ++i)
        if (std::fabs(value - table[i]) < std::fabs(value - table[best])) best = i;
    return best;
}

}  // namespace

void encode_start_state(const float* residual, int n, const float* synthesis_a,
                        const float* weighting_a, int& scale_index, int* indices) {
    float dispersed[max_state_short_length];
    circular_allpass(synthesis_a, residual, n, dispersed);

    float peak = 0;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(dispersed[i]));
    scale_index = nearest_scale(peak);
    const float scale = scale_target / scales().amplitude[scale_index];

    // DPCM in the weighted domain: each sample is chosen so that the weighted quantised signal
    // follows the weighted input, which shapes the quantisation noise like the speech.
    float weighted_in[lpc_order] = {};
    float weighted_out[lpc_order] = {};
    for (int i = 0; i < n; ++i) {
        float x = dispersed[i] * scale;
        float prediction = 0;
        for (int j = 1; j <= lpc_order; ++j) {
            x -= weighting_a[j] * weighted_in[lpc_order - j];
            prediction -= weighting_a[j] * weighted_out[lpc_order - j];
        }
        indices[i] = nearest(state_levels, 8, x - prediction);
        std::rotate(weighted_in, weighted_in + 1, weighted_in + lpc_order);
        std::rotate(weighted_out, weighted_out + 1, weighted_out + lpc_order);
        weighted_in[lpc_order - 1] = x;
        weighted_out[lpc_order - 1] = state_levels[indices[i]] + prediction;
    }
}

void decode_start_state(int scale_index, const int* indices, int n, const float* synthesis_a,
                        float* out) {
    const float unscale = scales().amplitude[scale_index] / scale_target;
    float reversed[max_state_short_length] = {};
    for (int i = 0; i < n; ++i) reversed[i] = state_levels[indices[n - 1 - i]] * unscale;
    float folded[max_state_short_length];
    circular_allpass(synthesis_a, reversed, n, folded);
    for (int k = 0; k < n; ++k) out[k] = folded[n - 1 - k];
}

}  // namespace ilbc
