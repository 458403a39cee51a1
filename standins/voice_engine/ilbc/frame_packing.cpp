/*
 * Converts between a frame's parameters and its bytes. One walk over the fields, for_each_field,
 * serves both directions, so pack and unpack cannot disagree on order or widths. Each makes three
 * passes, one per sensitivity class, and takes from every field only the bits of that class; the
 * bit position runs on across the passes.
 */
#include <algorithm>

#include "standins/voice_engine/ilbc/frame_params.h"

namespace ilbc {

namespace {

// Bits of one parameter in each of the three sensitivity classes; the most significant bits
// go to the lowest class.
struct classes {
    int bits[3];
};


// Every parameter of a frame, top to bottom in the order of the layout.
// A template rather than a std::function: a visitor is called inline and never allocated.
template <class Visitor>
void for_each_field(const mode_geometry& mode, frame_params& p, const Visitor& visit) {
    // The tables below differ by frame length, and their row counts bound mode.subblocks: at most
    // 4 for the short frame and 6 for the long one, as two sub-blocks go to the start state.
    const bool ms30 = mode.block_length == 240;
    for (int set = 0; set < mode.lsf_sets; ++set) {
        visit(p.lsf[set * lsf_splits + 0], {{6, 0, 0}});
        visit(p.lsf[set * lsf_splits + 1], {{7, 0, 0}});
        visit(p.lsf[set * lsf_splits + 2], {{7, 0, 0}});
    }
    visit(p.start, {{ms30 ? 3 : 2, 0, 0}});
    visit(p.state_first, {{1, 0, 0}});
    visit(p.scale, {{6, 0, 0}});
    // Each sample has 3 bits: its top bit travels in the second class and its low two in the last.
    for (int i = 0; i < mode.state_short_length; ++i) visit(p.state[i], {{0, 1, 2}});

    static const classes extra_cb_20[3] = {{{6, 0, 1}}, {{0, 0, 7}}, {{0, 0, 7}}};
    static const classes extra_cb_30[3] = {{{4, 2, 1}}, {{0, 0, 7}}, {{0, 0, 7}}};
    static const classes extra_gain_20[3] = {{{2, 0, 3}}, {{1, 1, 2}}, {{0, 0, 3}}};
    static const classes extra_gain_30[3] = {{{1, 1, 3}}, {{1, 1, 2}}, {{0, 0, 3}}};
    for (int s = 0; s < cb_stages; ++s) visit(p.extra_cb[s], (ms30 ? extra_cb_30 : extra_cb_20)[s]);
    for (int s = 0; s < cb_stages; ++s) visit(p.extra_gain[s], (ms30 ? extra_gain_30 : extra_gain_20)[s]);

    static const classes cb_20[2][3] = {{{{7, 0, 1}}, {{0, 0, 7}}, {{0, 0, 7}}},
                                        {{{0, 0, 8}}, {{0, 0, 8}}, {{0, 0, 8}}}};
    static const classes cb_30[4][3] = {{{{6, 1, 1}}, {{0, 0, 7}}, {{0, 0, 7}}},
                                        {{{0, 7, 1}}, {{0, 0, 8}}, {{0, 0, 8}}},
                                        {{{0, 7, 1}}, {{0, 0, 8}}, {{0, 0, 8}}},
                                        {{{0, 7, 1}}, {{0, 0, 8}}, {{0, 0, 8}}}};
    static const classes gain_20[2][3] = {{{{1, 2, 2}}, {{1, 1, 2}}, {{0, 0, 3}}},
                                          {{{1, 1, 3}}, {{0, 2, 2}}, {{0, 0, 3}}}};
    static const classes gain_30[4][3] = {{{{1, 2, 2}}, {{1, 2, 1}}, {{0, 0, 3}}},
                                          {{{0, 2, 3}}, {{0, 2, 2}}, {{0, 0, 3}}},
                                          {{{0, 1, 4}}, {{0, 1, 3}}, {{0, 0, 3}}},
                                          {{{0, 1, 4}}, {{0, 1, 3}}, {{0, 0, 3}}}};
    const int coded_subblocks = mode.subblocks - 2;
    for (int b = 0; b < coded_subblocks; ++b)
        for (int s = 0; s < cb_stages; ++s) visit(p.cb[b][s], ms30 ? cb_30[b][s] : cb_20[b][s]);
    for (int b = 0; b < coded_subblocks; ++b)
        for (int s = 0; s < cb_stages; ++s) visit(p.gain[b][s], ms30 ? gain_30[b][s] : gain_20[b][s]);

    visit(p.empty, {{0, 0, 1}});
}

// Counts the bits that less sensitive classes hold below this one. For {4, 2, 1} the shifts are 3,
// 1 and 0, so value 93 (1011101) splits into 1011, 10 and 1.
int shift_in_class(const classes& split, int cls) {
    int shift = 0;
    for (int c = cls + 1; c < 3; ++c) shift += split.bits[c];
    return shift;
}

}  // namespace

void pack(const mode_geometry& mode, const frame_params& params, uint8_t* bytes) {
    // The visitor takes a mutable reference because unpack writes through it, so pack walks a
    // copy.
    frame_params copy = params;
    // Bits are only ever ORed in below, so old contents must be cleared first.
    std::fill_n(bytes, mode.frame_bytes, 0);
    size_t bit = 0;
    for (int cls = 0; cls < 3; ++cls) {
        for_each_field(mode, copy, [&](int& value, classes split) {
            const int count = split.bits[cls];
            // The mask drops bits above the field's width; a class with no bits gives a part of 0
            // and writes nothing.
            const int part = (value >> shift_in_class(split, cls)) & ((1 << count) - 1);
            for (int i = count - 1; i >= 0; --i, ++bit)
                if ((part >> i) & 1) bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        });
    }
}

void unpack(const mode_geometry& mode, const uint8_t* bytes, frame_params& params) {
    // The three passes OR their parts into each value, which therefore has to start at zero.
    params = frame_params{};
    size_t bit = 0;
    for (int cls = 0; cls < 3; ++cls) {
        for_each_field(mode, params, [&](int& value, classes split) {
            int part = 0;
            for (int i = 0; i < split.bits[cls]; ++i, ++bit)
                part = (part << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
            value |= part << shift_in_class(split, cls);
        });
    }
}

}  // namespace ilbc
