#include "standins/voice_engine/ilbc/concealment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ilbc {

namespace {

constexpr int min_lag = 20;
constexpr int max_lag = 120;
constexpr int match_length = max_lag;  // compared when looking for the pitch: a whole period
constexpr int blend_length = 40;       // samples blended into the first good frame
constexpr float full_level_ms = 40;    // concealment keeps full level this long,
constexpr float fade_ms = 160;         // then fades to silence over this long

double dot(const float* a, const float* b, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

}  // namespace

concealment::concealment(const mode_geometry& mode) : mode_(mode) {}

void concealment::remember(const float* excitation, const float* last_lpc) {
    push_history(excitation);
    std::memcpy(lpc_, last_lpc, sizeof(lpc_));
    lost_ = 0;
}

void concealment::push_history(const float* excitation) {
    const int length = mode_.block_length;
    std::memmove(history_, history_ + length, sizeof(float) * (history_length - length));
    std::memcpy(history_ + history_length - length, excitation, sizeof(float) * length);
}

// Pitch lag and voicing (normalised correlation at that lag) of the last excitation.
void concealment::analyse_history() {
    const float* recent = history_ + history_length - match_length;
    lag_ = max_lag;
    voicing_ = 0;
    for (int lag = min_lag; lag <= max_lag; ++lag) {
        const float* past = recent - lag;
        const double e = dot(past, past, match_length) * dot(recent, recent, match_length);
        if (e <= 0) continue;
        const float c = float(dot(recent, past, match_length) / std::sqrt(e));
        if (c > voicing_) {
            voicing_ = c;
            lag_ = lag;
        }
    }
}

float concealment::random_history_sample() {
    seed_ = seed_ * 1103515245u + 12345u;
    return history_[history_length - 1 - (seed_ >> 16) % uint32_t(mode_.block_length)];
}

void concealment::conceal(float* excitation) {
    const int length = mode_.block_length;
    if (lost_ == 0) analyse_history();
    ++lost_;
    const float frame_ms = length / 8.0f;
    // Weights whose squares add to one keep the level of the uncorrelated mix.
    const float voiced = std::clamp((voicing_ - 0.3f) / 0.5f, 0.0f, 1.0f);
    const float periodic_weight = std::sqrt(voiced), noise_weight = std::sqrt(1.0f - voiced);
    // The history keeps the unfaded excitation, so that further losses go on from it.
    float fresh[max_block_length];
    for (int i = 0; i < length; ++i) {
        const float periodic = i < lag_ ? history_[history_length - lag_ + i] : fresh[i - lag_];
        fresh[i] = periodic * periodic_weight + random_history_sample() * noise_weight;
        const float lost_ms = (lost_ - 1) * frame_ms + i / 8.0f;
        level_ = std::clamp(1.0f - (lost_ms - full_level_ms) / fade_ms, 0.0f, 1.0f);
        excitation[i] = fresh[i] * level_;
    }
    push_history(fresh);
}

void concealment::merge(float* excitation) const {
    // The stretch of concealed excitation most like the new frame's start, so that the blend
    // joins pitch pulses in phase.
    const int first = history_length - mode_.block_length;
    int best = history_length - blend_length;
    double best_corr = -1e300;
    for (int at = first; at + blend_length <= history_length; ++at) {
        const double e = dot(history_ + at, history_ + at, blend_length);
        if (e <= 0) continue;
        const double c = dot(history_ + at, excitation, blend_length) / std::sqrt(e);
        if (c > best_corr) {
            best_corr = c;
            best = at;
        }
    }
    for (int i = 0; i < blend_length; ++i) {
        const float w = float(i + 1) / float(blend_length + 1);
        excitation[i] = (1.0f - w) * level_ * history_[best + i] + w * excitation[i];
    }
}

}  // namespace ilbc
