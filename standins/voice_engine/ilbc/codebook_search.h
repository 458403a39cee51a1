#pragma once
// The encoder's multi-stage gain-shape search of a perceptually weighted codebook.

#include <array>

#include "standins/voice_engine/ilbc/codebook.h"

namespace ilbc {

class codebook_search {
public:
    // Chooses three vectors (full numbering) and their gain indices for the weighted target.
    // With `reduced`, stages 2 and 3 keep to the part the first coded sub-block can send.
    void run(const codebook& weighted, const float* target, int length, bool reduced,
             int* indices, int* gains);

private:
    int best_vector(const codebook& weighted, const float* goal, int length, bool first_stage,
                    bool reduced, float& gain) const;

    static constexpr int max_size =
        2 * (cb_memory_length - subblock_length + 1 + cb_augmented_vectors);
    std::array<float, max_size * subblock_length> vectors_{};
    float energies_[max_size] = {};
};

}  // namespace ilbc
