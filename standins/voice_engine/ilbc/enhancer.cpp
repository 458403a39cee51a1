#include "standins/voice_engine/ilbc/enhancer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ilbc {

namespace {

constexpr int min_lag = 20;
constexpr int max_lag = 120;
constexpr int slop = 2;        // search this far either side of the estimated position
constexpr int phases = 4;      // quarter-sample resolution
constexpr int filter_half = 3; // the upsampling filters reach three samples either side
constexpr int neighbours = 3;  // on each side
constexpr float max_change = 0.05f;  // allowed error energy relative to the block's energy

// Value at k - phase/4 from the seven samples around k.
float fractional(const float* x, int k, int phase) {
    float sum = 0;
    for (int j = 0; j < 2 * filter_half + 1; ++j)
        sum += enhancer_upsampling[phase][j] * x[k - filter_half + j];
    return sum;
}

// Raised-cosine weights of the n-th neighbour (index n - 1): the nearest count most. Made once.
const std::array<float, neighbours>& neighbour_weights() {
    static const std::array<float, neighbours> table = [] {
        std::array<float, neighbours> w{};
        for (int n = 1; n <= neighbours; ++n)
            w[n - 1] = 0.5f * (1.0f - std::cos(2.0f * 3.14159265f * float(neighbours + 1 - n) / float(2 * neighbours + 2)));
        return w;
    }();
    return table;
}

double dot(const float* a, const float* b, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

}  // namespace

enhancer::enhancer(const mode_geometry& mode) : mode_(mode) {
    std::fill_n(period_, blocks, float(max_lag));
}

void enhancer::process(const float* in, float* out) {
    const int length = mode_.block_length;
    const int new_blocks = length / block;
    std::memmove(buffer_, buffer_ + length, sizeof(float) * (buffer_length - length));
    std::memcpy(buffer_ + buffer_length - length, in, sizeof(float) * length);
    std::memmove(period_, period_ + new_blocks, sizeof(float) * (blocks - new_blocks));
    for (int b = blocks - new_blocks; b < blocks; ++b) estimate_pitch(b * block, b);

    const int first = buffer_length - length - mode_.enhancer_delay;
    for (int b = 0; b < new_blocks; ++b) enhance_block(first + b * block, out + b * block);
}

// Lag of the highest normalised correlation of the block with its past.
void enhancer::estimate_pitch(int first_sample, int block_index) {
    const float* x = buffer_ + first_sample;
    int best = max_lag;
    double best_measure = 0;
    for (int lag = min_lag; lag <= max_lag; ++lag) {
        const double c = dot(x, x - lag, block);
        const double e = dot(x - lag, x - lag, block);
        if (c <= 0 || e <= 0) continue;
        const double measure = c * c / e;
        if (measure > best_measure) {
            best_measure = measure;
            best = lag;
        }
    }
    period_[block_index] = float(best);
}

float enhancer::period_at(float position) const {
    const int index = std::clamp(int((position + block / 2) / block), 0, blocks - 1);
    return period_[index];
}

// Finds the segment near `estimate` that best matches the target, to a quarter sample, and
// copies it out. False when the search would leave the buffer.
bool enhancer::find_neighbour(const float* target, float estimate, float* out,
                              float& found) const {
    const int centre = int(std::lround(estimate));
    const int lowest = centre - slop - filter_half - 1;
    const int highest = centre + slop + filter_half + 1 + block;
    if (lowest - filter_half < 0 || highest + filter_half > buffer_length) return false;

    float corr[2 * (slop + filter_half + 1) + 1];
    const int span = slop + filter_half + 1;
    for (int d = -span; d <= span; ++d) corr[d + span] = float(dot(target, buffer_ + centre + d, block));

    int best_at = centre, best_phase = 0;
    float best = -1e30f;
    for (int d = -slop; d <= slop; ++d) {
        for (int phase = 0; phase < phases; ++phase) {
            if (d == -slop && phase != 0) continue;  // before the search range
            const float c = fractional(corr, d + span, phase);
            if (c > best) {
                best = c;
                best_at = centre + d;
                best_phase = phase;
            }
        }
    }
    for (int i = 0; i < block; ++i) out[i] = fractional(buffer_, best_at + i, best_phase);
    found = best_at - best_phase / float(phases);
    return true;
}

void enhancer::enhance_block(int position, float* out) const {
    const float* current = buffer_ + position;
    float smooth[block] = {};
    float neighbour[block];
    for (int direction = -1; direction <= 1; direction += 2) {
        float location = float(position);
        for (int n = 1; n <= neighbours; ++n) {
            const float estimate = location + direction * period_at(location);
            if (!find_neighbour(current, estimate, neighbour, location)) break;
            const float weight = neighbour_weights()[n - 1];
            for (int i = 0; i < block; ++i) smooth[i] += weight * neighbour[i];
        }
    }

    const double w11 = dot(current, current, block);  // the block
    const double w00 = dot(smooth, smooth, block);    // the smoothed estimate
    const double w10 = dot(smooth, current, block);
    if (w11 <= 0 || w00 <= 0) {
        std::memcpy(out, current, sizeof(float) * block);
        return;
    }
    // The smoothed estimate at the block's energy, if that stays close enough to the block.
    const double scale = std::sqrt(w11 / w00);
    const double error = w11 + scale * scale * w00 - 2 * scale * w10;
    if (error < max_change * w11) {
        for (int i = 0; i < block; ++i) out[i] = float(scale * smooth[i]);
        return;
    }
    // Otherwise the mix of both that keeps the block's energy and moves exactly that far.
    const double b = max_change;
    const double denominator = w00 * w11 - w10 * w10;
    if (denominator <= 1e-9f * w00 * w11) {
        std::memcpy(out, current, sizeof(float) * block);
        return;
    }
    const double a = std::sqrt((b - b * b / 4) * w11 * w11 / denominator);
    const double c = 1 - b / 2 - a * w10 / w11;
    for (int i = 0; i < block; ++i) out[i] = float(a * smooth[i] + c * current[i]);
}

}  // namespace ilbc
