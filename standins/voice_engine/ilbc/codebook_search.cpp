#include "standins/voice_engine/ilbc/codebook_search.h"

#include <algorithm>
#include <cmath>

namespace ilbc {

namespace {
constexpr float min_energy = 1e-6f;  // vectors of silence cannot be matched
}  // namespace

void codebook_search::run(const codebook& weighted, const float* target, int length,
                          bool reduced, int* indices, int* gains) {
    for (int i = 0; i < weighted.size(); ++i) {
        float* v = &vectors_[i * subblock_length];
        weighted.vector(i, v);
        float e = 0;
        for (int k = 0; k < length; ++k) e += v[k] * v[k];
        energies_[i] = e;
    }

    float goal[subblock_length];
    std::copy(target, target + length, goal);
    float coded[subblock_length] = {};
    float previous_gain = 0, first_gain = 0;
    for (int stage = 0; stage < cb_stages; ++stage) {
        float gain = 0;
        indices[stage] = best_vector(weighted, goal, length, stage == 0, reduced && stage > 0, gain);
        gains[stage] = quantize_gain(stage, gain, previous_gain);
        previous_gain = gain_value(stage, gains[stage], previous_gain);
        if (stage == 0) first_gain = previous_gain;
        const float* v = &vectors_[indices[stage] * subblock_length];
        for (int k = 0; k < length; ++k) {
            goal[k] -= previous_gain * v[k];
            coded[k] += previous_gain * v[k];
        }
    }

    // Squared-error matching codes too little energy; raise the first gain (which scales the
    // others) while the coded energy stays below the target's, at most doubling it.
    float target_energy = 0, coded_energy = 0;
    for (int k = 0; k < length; ++k) {
        target_energy += target[k] * target[k];
        coded_energy += coded[k] * coded[k];
    }
    if (coded_energy <= 0) return;
    for (int i = gains[0] + 1; i < 32; ++i) {
        const float g = gain_levels_stage1[i];
        if (g > 2 * first_gain) break;
        if (coded_energy * (g * g) / (first_gain * first_gain) >= target_energy) break;
        gains[0] = i;
    }
}

// The vector with the largest (target . v)^2 / |v|^2 whose gain stays below the limit (and,
// in the first stage, is positive); the first vector when none qualifies.
int codebook_search::best_vector(const codebook& weighted, const float* goal, int length,
                                 bool first_stage, bool reduced, float& gain) const {
    int best = 0;
    float best_measure = -1;
    gain = 0;
    for (int i = 0; i < weighted.size(); ++i) {
        if (energies_[i] <= min_energy) continue;
        if (reduced && !in_reduced_codebook(weighted, i)) continue;
        const float* v = &vectors_[i * subblock_length];
        float dot = 0;
        for (int k = 0; k < length; ++k) dot += goal[k] * v[k];
        const float g = dot / energies_[i];
        if (std::fabs(g) >= cb_max_gain || (first_stage && dot <= 0)) continue;
        const float measure = dot * g;
        if (measure > best_measure) {
            best = i;
            best_measure = measure;
            gain = g;
        }
    }
    return best;
}

}  // namespace ilbc
