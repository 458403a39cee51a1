/*
 * Places the start state within its two sub-blocks and lists the remaining targets outwards from
 * it. start must lie between 1 and mode.subblocks - 1, which gives mode.subblocks - 1 targets.
 */
#include "standins/voice_engine/ilbc/excitation_layout.h"

namespace ilbc {

excitation_layout layout_of(const mode_geometry& mode, int start, int state_first) {
    excitation_layout out{};
    const int region = (start - 1) * subblock_length;
    const int short_length = mode.state_short_length;
    const int extra = state_length - short_length;
    int n = 0;
    if (state_first) {
        out.state_position = region;
        out.targets[n++] = {region + short_length, extra, false, cb_extra_memory_length, start, -1};
    } else {
        out.state_position = region + extra;
        out.targets[n++] = {region, extra, true, cb_extra_memory_length, start - 1, -1};
    }
    // Slots run on across both loops: with 6 sub-blocks and start 3, sub-blocks 4, 5, 1, 0 get
    // slots 0 to 3.
    int slot = 0;
    for (int sub = start + 1; sub < mode.subblocks; ++sub)
        out.targets[n++] = {sub * subblock_length, subblock_length, false, cb_memory_length, sub, slot++};
    for (int sub = start - 2; sub >= 0; --sub)
        out.targets[n++] = {sub * subblock_length, subblock_length, true, cb_memory_length, sub, slot++};
    out.target_count = n;
    return out;
}

}  // namespace ilbc
