#pragma once
// Concealment of lost frames in the excitation domain: the last good excitation repeated at its
// pitch, mixed with noise by how voiced it was, fading with every further loss; and the first
// good frame after a loss blended in from where the concealed excitation would have gone on.

#include <cstdint>

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

class concealment {
public:
    explicit concealment(const mode_geometry& mode);

    // After a decoded frame: its excitation and the predictor of its last sub-block.
    void remember(const float* excitation, const float* last_lpc);
    // Excitation for a lost frame.
    void conceal(float* excitation);
    // Blends the start of a decoded frame that follows concealed ones.
    void merge(float* excitation) const;

    bool after_loss() const { return lost_ > 0; }
    const float* last_lpc() const { return lpc_; }

private:
    void analyse_history();
    float random_history_sample();
    void push_history(const float* excitation);

    static constexpr int history_length = 2 * max_block_length;

    const mode_geometry& mode_;
    float history_[history_length] = {};  // the latest excitation, decoded or concealed, at the end
    float lpc_[lpc_size] = {1.0f};
    int lost_ = 0;
    int lag_ = 0;
    float voicing_ = 0;
    float level_ = 1;  // fade reached at the end of the last concealed frame
    uint32_t seed_ = 777;
};

}  // namespace ilbc
