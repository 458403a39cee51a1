#pragma once
// Fixed sizes and tables of the codec (RFC 3951).

#include "standins/voice_engine/ilbc/ilbc.h"

namespace ilbc {

constexpr int lpc_order = 10;
constexpr int lpc_size = lpc_order + 1;  // a[0] = 1 followed by the ten coefficients
constexpr int subblock_length = 40;
constexpr int state_length = 80;          // the two sub-blocks that hold the start state
constexpr int max_block_length = 240;
constexpr int max_subblocks = 6;
constexpr int max_state_short_length = 58;
constexpr int lpc_lookback = 60;
constexpr int lpc_buffer_length = lpc_lookback + max_block_length;
constexpr int lsf_splits = 3;
constexpr int cb_stages = 3;
constexpr int cb_memory_length = 147;
constexpr int cb_extra_memory_length = 85;  // memory for the short segment beside the start state
constexpr int cb_filter_length = 8;
constexpr int cb_augmented_vectors = 20;     // delays 20..39, for 40-sample targets only
constexpr int cb_reduced_base = 44;          // base vectors open to stages 2 and 3 of the first sub-block
constexpr float cb_max_gain = 1.3f;
constexpr float lpc_chirp_analysis = 0.9025f;
constexpr float lpc_chirp_weighting = 0.4222f;

// Everything that differs between the 20 ms and 30 ms modes.
struct mode_geometry {
    int block_length;       // samples per frame
    int subblocks;          // 40-sample sub-blocks per frame
    int lsf_sets;           // LSF vectors sent per frame
    int state_short_length; // scalar-coded start state samples
    int frame_bytes;
    int enhancer_delay;     // samples the enhancer holds back
};
const mode_geometry& geometry_of(frame_mode mode);

extern const float hanning_window[240];
extern const float asymmetric_window[240];
extern const float lag_window[lpc_size];
extern const float lsf_codebook[64 * 3 + 128 * 3 + 128 * 4];
extern const int lsf_split_size[lsf_splits];
extern const int lsf_split_dim[lsf_splits];
extern const float lsf_mean[lpc_order];
extern const float lsf_weights_30ms[6];
extern const float lsf_weights_20ms[4];

extern const float state_scale_levels[64];
extern const float state_levels[8];

extern const float gain_levels_stage1[32];
extern const float gain_levels_stage2[16];
extern const float gain_levels_stage3[8];

extern const float cb_filter[cb_filter_length];

extern const float enhancer_upsampling[4][7];

// Second-order high-pass sections: numerator b0..b2, denominator 1, a1, a2.
struct biquad_coefficients {
    float b[3];
    float a[3];
};
extern const biquad_coefficients input_highpass;
extern const biquad_coefficients output_highpass;

}  // namespace ilbc
