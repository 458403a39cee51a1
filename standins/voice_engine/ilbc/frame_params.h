#pragma once
// The quantisation indices of one frame, as the bit stream carries them.

#include <cstddef>
#include <cstdint>

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

struct frame_params {
    int lsf[2 * lsf_splits] = {};
    int start = 0;        // 1-based: the start state lies in sub-blocks start-1 and start
    int state_first = 0;  // 1: the scalar-coded samples open those two sub-blocks
    int scale = 0;
    int state[max_state_short_length] = {};
    int extra_cb[cb_stages] = {};  // the short segment beside the start state
    int extra_gain[cb_stages] = {};
    int cb[max_subblocks - 2][cb_stages] = {};  // sub-blocks in coding order
    int gain[max_subblocks - 2][cb_stages] = {};
    int empty = 0;  // set: the frame carries no speech
};

// Writes the parameters in the order and bit classes of the frame layout.
void pack(const mode_geometry& mode, const frame_params& params, uint8_t* bytes);
void unpack(const mode_geometry& mode, const uint8_t* bytes, frame_params& params);

}  // namespace ilbc
