/*
 * Builds candidate excitation vectors from earlier samples and turns gain indices into factors.
 * gather_memory lays the samples out with the one nearest the target last; a codebook copies them,
 * adds a filtered copy, and cuts candidates from either by index. construct_vector sums one
 * candidate per stage, each scaled by its decoded gain. Gains chain from stage to stage, so they
 * must be handled in stage order with the previous decoded gain.
 */
#include "standins/voice_engine/ilbc/codebook.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ilbc {

namespace {
constexpr int cb_half_filter = cb_filter_length / 2;
constexpr int aug_first_delay = 20;
constexpr int aug_blend = 5;  // samples blended where an augmented vector wraps around
constexpr float min_gain_scale = 0.1f;
}  // namespace

codebook::codebook(const float* memory, int memory_length, int vector_length)
    : memory_length_(memory_length),
      vector_length_(vector_length),
      base_size_(memory_length - vector_length + 1),
      augmented_size_(vector_length == subblock_length ? cb_augmented_vectors : 0) {
    // memory_length must not exceed cb_memory_length, the size of both member arrays.
    std::memcpy(memory_, memory, sizeof(float) * memory_length);
    // expanded(k) = sum of cb_filter[j] * memory(k + 4 - j), zero outside the memory.
    for (int k = 0; k < memory_length; ++k) {
        float sum = 0;
        for (int j = 0; j < cb_filter_length; ++j) {
            const int at = k + cb_half_filter - j;
            if (at >= 0 && at < memory_length) sum += cb_filter[j] * memory[at];
        }
        expanded_[k] = sum;
    }
}

void codebook::vector(int index, float* out) const {
    if (index < section_size())
        cut(memory_, index, out);
    else
        cut(expanded_, index - section_size(), out);
}

void codebook::cut(const float* memory, int index, float* out) const {
    const float* end = memory + memory_length_;
    if (index < base_size_) {
        // Index 0 is the newest vector_length_ samples; each further index starts one sample
        // earlier, down to the first sample of the memory.
        std::memcpy(out, end - vector_length_ - index, sizeof(float) * vector_length_);
        return;
    }
    // Delay below the vector length: repeat the last `delay` samples, blending the five
    // samples where the repetition starts over.
    const int delay = aug_first_delay + (index - base_size_);
    // With a delay of 20, samples 0 to 14 are copied, 15 to 19 fade towards the samples one delay
    // earlier, and 20 to 39 repeat from the start.
    const int head = delay - aug_blend;
    std::memcpy(out, end - delay, sizeof(float) * head);
    for (int j = 0; j < aug_blend; ++j) {
        const float w = 0.2f * j;
        out[head + j] = (1.0f - w) * end[-aug_blend + j] + w * end[-delay - aug_blend + j];
    }
    std::memcpy(out + delay, end - delay, sizeof(float) * (vector_length_ - delay));
}

int reduced_to_full_index(int reduced) {
    const int full_base = cb_memory_length - subblock_length + 1;
    const int full_section = full_base + cb_augmented_vectors;
    if (reduced < cb_reduced_base) return reduced;
    if (reduced < cb_reduced_base + cb_augmented_vectors)
        return full_base + (reduced - cb_reduced_base);
    if (reduced < 2 * cb_reduced_base + cb_augmented_vectors)
        return full_section + (reduced - cb_reduced_base - cb_augmented_vectors);
    return full_section + full_base + (reduced - 2 * cb_reduced_base - cb_augmented_vectors);
}

// Inverse of reduced_to_full_index, but only for indices that in_reduced_codebook accepts; others
// would collide with augmented vectors.
int full_to_reduced_index(int full) {
    const int full_base = cb_memory_length - subblock_length + 1;
    const int full_section = full_base + cb_augmented_vectors;
    const int reduced_section = cb_reduced_base + cb_augmented_vectors;
    const int in_section = full < full_section ? full : full - full_section;
    const int offset = full < full_section ? 0 : reduced_section;
    return offset + (in_section < full_base ? in_section
                                            : cb_reduced_base + (in_section - full_base));
}

bool in_reduced_codebook(const codebook& book, int full) {
    const int in_section = full % book.section_size();
    return in_section < cb_reduced_base || in_section >= book.base_size();
}

float gain_value(int stage, int index, float previous) {
    if (stage == 0) return gain_levels_stage1[index];
    // Later gains are relative to the size of the one before, without its sign: -0.5 gives a scale
    // of 0.5, while 0.05 is raised to 0.1 so the steps do not vanish.
    const float scale = std::max(min_gain_scale, std::fabs(previous));
    return scale * (stage == 1 ? gain_levels_stage2[index] : gain_levels_stage3[index]);
}

int quantize_gain(int stage, float gain, float previous) {
    const int levels = stage == 0 ? 32 : stage == 1 ? 16 : 8;
    int best = 0;
    float best_error = 1e30f;
    for (int i = 0; i < levels; ++i) {
        const float error = std::fabs(gain - gain_value(stage, i, previous));
        // On a tie the lower index wins.
        if (error < best_error) {
            best_error = error;
            best = i;
        }
    }
    return best;
}

void decode_gains(const int* indices, float* gains) {
    float previous = 0;
    for (int s = 0; s < cb_stages; ++s) {
        gains[s] = gain_value(s, indices[s], previous);
        previous = gains[s];
    }
}

void gather_memory(const float* res, int lo, int hi, bool backward, int memory_length,
                   float* memory) {
    const int available = std::min(hi - lo, memory_length);
    const int pad = memory_length - available;
    std::fill_n(memory, pad, 0.0f);
    if (backward) {
        // With lo 10, hi 13 and a memory of 5, this gives 0, 0, res[12], res[11], res[10].
        for (int i = 0; i < available; ++i) memory[pad + i] = res[lo + available - 1 - i];
    } else {
        std::memcpy(memory + pad, res + hi - available, sizeof(float) * available);
    }
}

void construct_vector(const codebook& book, const int* indices, const int* gain_indices,
                      int length, float* out) {
    float gains[cb_stages];
    decode_gains(gain_indices, gains);
    std::fill_n(out, length, 0.0f);
    // Holds one sub-block, so neither length nor the book's vector length may exceed
    // subblock_length.
    float vec[subblock_length];
    for (int s = 0; s < cb_stages; ++s) {
        book.vector(indices[s], vec);
        for (int i = 0; i < length; ++i) out[i] += gains[s] * vec[i];
    }
}

}  // namespace ilbc
