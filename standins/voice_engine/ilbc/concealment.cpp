#include "standins/voice_engine/ilbc/concealment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ilbc {

namespace {

constexpr int min_lag = 20;
constexpr int max_lag = 120;
constexpr int match_length = 80;     // samples compared when looking for the pitch
constexpr int blend_length = 40;     // samples blended into the first good frame
constexpr float full_level_ms = 40;  // concealment keeps full level this long,
constexpr float fade_ms = 160;       // then fades to silence over this long

float dot(const float* a, const float* b, int n) {
    float sum = 0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

}  // namespace

concealment::concealment(const mode_geometry& mode) : mode_(mode) {}

void concealment::remember(const float* excitation, const float* last_lpc) {
    std::memcpy(history_, excitation, sizeof(float) * mode_.block_length);
    std::memcpy(lpc_, last_lpc, sizeof(lpc_));
    lost_ = 0;
}

// Pitch lag and voicing (normalised correlation at that lag) of the last excitation.
void concealment::analyse_history() {
    const int length = mode_.block_length;
    const float* recent = history_ + length - match_length;
    lag_ = max_lag;
    voicing_ = 0;
    for (int lag = min_lag; lag <= max_lag && lag + match_length <= length; ++lag) {
        const float* past = recent - lag;
        const float e = dot(past, past, match_length) * dot(recent, recent, match_length);
        if (e <= 0) continue;
        const float c = dot(recent, past, match_length) / std::sqrt(e);
        if (c > voicing_) {
            voicing_ = c;
            lag_ = lag;
        }
    }
    lag_ = std::min(lag_, length);
}

float concealment::random_history_sample() {
    seed_ = seed_ * 1103515245u + 12345u;
    return history_[(seed_ >> 16) % uint32_t(mode_.block_length)];
}

void concealment::conceal(float* excitation) {
    const int length = mode_.block_length;
    if (lost_ == 0) analyse_history();
    ++lost_;
    const float frame_ms = length / 8.0f;
    const float voiced = std::clamp((voicing_ - 0.3f) / 0.5f, 0.0f, 1.0f);
    // The history keeps the unfaded excitation, so that further losses go on from it.
    float fresh[max_block_length];
    for (int i = 0; i < length; ++i) {
        const float periodic = i < lag_ ? history_[length - lag_ + i] : fresh[i - lag_];
        fresh[i] = periodic * voiced + random_history_sample() * (1.0f - voiced);
        const float lost_ms = (lost_ - 1) * frame_ms + i / 8.0f;
        level_ = std::clamp(1.0f - (lost_ms - full_level_ms) / fade_ms, 0.0f, 1.0f);
        excitation[i] = fresh[i] * level_;
    }
    std::memcpy(history_, fresh, sizeof(float) * length);
}

void concealment::merge(float* excitation) const {
    // The stretch of concealed excitation most like the new frame's start, so that the blend
    // joins pitch pulses in phase.
    const int length = mode_.block_length;
    int best = length - blend_length;
    float best_corr = -1e30f;
    for (int at = 0; at + blend_length <= length; ++at) {
        const float e = dot(history_ + at, history_ + at, blend_length);
        if (e <= 0) continue;
        const float c = dot(history_ + at, excitation, blend_length) / std::sqrt(e);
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
