#pragma once
// Pitch enhancer of the decoded excitation: each 80-sample block is pulled towards a weighted
// mean of its pitch-synchronous neighbours, three before and three after, within a bound on
// how far it may move. Needs look-ahead, so its output trails its input.

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

class enhancer {
public:
    explicit enhancer(const mode_geometry& mode);

    // Takes one frame of excitation and gives one frame of enhanced excitation, delayed by
    // mode.enhancer_delay samples.
    void process(const float* in, float* out);

private:
    static constexpr int block = 80;
    static constexpr int blocks = 8;
    static constexpr int buffer_length = block * blocks;

    void estimate_pitch(int first_sample, int block_index);
    float period_at(float position) const;
    bool find_neighbour(const float* target, float estimate, float* out, float& found) const;
    void enhance_block(int position, float* out) const;

    const mode_geometry& mode_;
    float buffer_[buffer_length] = {};
    float period_[blocks];
};

}  // namespace ilbc
