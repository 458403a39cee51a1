#pragma once
// The adaptive codebook built from already coded excitation, and its gains.

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

// Vectors of one target length cut from a codebook memory. Indices run through the base
// section (delays length..memory length), its augmented vectors (delays 20..39, 40-sample
// targets only), then the same two again over the memory through the expansion filter.
class codebook {
public:
    codebook(const float* memory, int memory_length, int vector_length);

    int size() const { return 2 * section_size(); }
    int base_size() const { return base_size_; }
    int augmented_size() const { return augmented_size_; }
    int section_size() const { return base_size_ + augmented_size_; }
    void vector(int index, float* out) const;

private:
    void cut(const float* memory, int index, float* out) const;

    float memory_[cb_memory_length];
    float expanded_[cb_memory_length];
    int memory_length_;
    int vector_length_;
    int base_size_;
    int augmented_size_;
};

// The first coded sub-block offers stages 2 and 3 only part of its codebook, sent with 7 bits:
// these map between that reduced numbering and the full one.
int reduced_to_full_index(int reduced);
int full_to_reduced_index(int full);
bool in_reduced_codebook(const codebook& book, int full);

// Decoded value of a stage's gain index; previous is the decoded gain of the stage before.
float gain_value(int stage, int index, float previous);
int quantize_gain(int stage, float gain, float previous);
// Decoded gains of the three stages.
void decode_gains(const int* indices, float* gains);

// The codebook memory in front of a target: coded excitation res[lo, hi) read forward from hi,
// or (backward) read reversed from lo, zero-padded where nothing is coded yet.
void gather_memory(const float* res, int lo, int hi, bool backward, int memory_length,
                   float* memory);

// Sum of the three gain-scaled vectors.
void construct_vector(const codebook& book, const int* indices, const int* gain_indices,
                      int length, float* out);

}  // namespace ilbc
