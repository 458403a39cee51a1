#pragma once
// Where the start state lies in a frame and in which order the codebook targets around it are
// coded: the short segment beside the state, the sub-blocks after it, then those before it.

#include "standins/voice_engine/ilbc/constants.h"

namespace ilbc {

struct cb_target {
    int position;       // first sample in the frame
    int length;
    bool backward;      // coded reversed in time, from the state towards the frame start
    int memory_length;
    int subblock;       // sub-block whose filters apply
    int slot;           // -1: the short segment; otherwise the coded sub-block number
};

struct excitation_layout {
    int state_position;  // first scalar-coded sample
    int target_count;
    cb_target targets[max_subblocks - 1];
};

excitation_layout layout_of(const mode_geometry& mode, int start, int state_first);

}  // namespace ilbc
