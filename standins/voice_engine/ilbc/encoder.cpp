/*
 * Codes 16-bit speech into fixed-size frames. Each frame is high-passed, analysed into quantised
 * and weighting filters, and turned into a residual; the strongest pair of sub-blocks supplies the
 * start state, and the remaining targets are coded outwards from it by codebook search. After each
 * step the encoder decodes its own result, so that later searches use the same memory the decoder
 * will have. Filter memories, the analysis buffer and the last LSF vectors carry over, so one
 * encoder serves one stream, frame by frame in order.
 */
#include <algorithm>
#include <cstring>

#include "standins/voice_engine/ilbc/codebook.h"
#include "standins/voice_engine/ilbc/codebook_search.h"
#include "standins/voice_engine/ilbc/excitation_layout.h"
#include "standins/voice_engine/ilbc/filters.h"
#include "standins/voice_engine/ilbc/frame_params.h"
#include "standins/voice_engine/ilbc/ilbc.h"
#include "standins/voice_engine/ilbc/lpc.h"
#include "standins/voice_engine/ilbc/start_state.h"

namespace ilbc {

namespace {

// Filters for each sub-block of a frame.
struct subblock_filters {
    float synthesis[max_subblocks][lpc_size];  // quantised, interpolated A~(z)
    float weighting[max_subblocks][lpc_size];  // unquantised A(z/0.4222)
};

}  // namespace

struct encoder::state {
    explicit state(frame_mode m) : mode(geometry_of(m)), highpass(input_highpass) {
        // The decoder starts its quantised vector from the same mean; both sides must agree for
        // the first frame's interpolated filters to match.
        std::copy(lsf_mean, lsf_mean + lpc_order, lsf_old);
        std::copy(lsf_mean, lsf_mean + lpc_order, qlsf_old);
    }

    void encode(const int16_t* pcm, uint8_t* bytes);

    const mode_geometry& mode;
    biquad highpass;
    // High-passed speech, newest at the end: 60 old samples ahead of a 240-sample frame, or 140
    // ahead of a 160-sample one.
    float lpc_buffer[lpc_buffer_length] = {};
    float lsf_old[lpc_order];   // last LSF vector of the previous frame
    float qlsf_old[lpc_order];  // and its quantised form
    float analysis_memory[lpc_order] = {};
    codebook_search search;

private:
    void analyse(frame_params& params, subblock_filters& filters);
    int choose_start(const float* residual) const;
    void code_target(const cb_target& target, const float* residual, const float* weighting,
                     float* decoded, int lo, int hi, int* indices, int* gains);
};

void encoder::state::encode(const int16_t* pcm, uint8_t* bytes) {
    const int length = mode.block_length;
    float speech[max_block_length];
    for (int i = 0; i < length; ++i) speech[i] = highpass.step(float(pcm[i]));

    // The buffer must hold the new frame before analyse() reads it.
    std::memmove(lpc_buffer, lpc_buffer + length, sizeof(float) * (lpc_buffer_length - length));
    std::copy(speech, speech + length, lpc_buffer + lpc_buffer_length - length);

    frame_params params;
    subblock_filters filters;
    analyse(params, filters);

    float residual[max_block_length];
    // The residual is taken with the quantised filters because the decoder synthesises with those;
    // the memory runs on from sub-block to sub-block, so they go in order.
    for (int sub = 0; sub < mode.subblocks; ++sub)
        analysis_filter(filters.synthesis[sub], speech + sub * subblock_length,
                        residual + sub * subblock_length, subblock_length, analysis_memory);

    params.start = choose_start(residual);
    const int region = (params.start - 1) * subblock_length;
    // The scalar-coded state is shorter than the two sub-blocks, for example 80 - 58 = 22 samples.
    // The energies of the first and last 22 decide which end is left to the codebook: the quieter
    // one, with a tie giving 0.
    const int extra = state_length - mode.state_short_length;
    float head = 0, tail = 0;
    for (int i = 0; i < extra; ++i) {
        head += residual[region + i] * residual[region + i];
        tail += residual[region + state_length - extra + i] * residual[region + state_length - extra + i];
    }
    params.state_first = tail < head ? 1 : 0;

    const excitation_layout layout = layout_of(mode, params.start, params.state_first);
    const int state_sub = params.start - 1;
    float decoded[max_block_length] = {};
    encode_start_state(residual + layout.state_position, mode.state_short_length,
                       filters.synthesis[state_sub], filters.weighting[state_sub], params.scale,
                       params.state);
    // Decoded at once, so that the codebook memory holds the quantised state and not the residual,
    // which the decoder never sees.
    decode_start_state(params.scale, params.state, mode.state_short_length,
                       filters.synthesis[state_sub], decoded + layout.state_position);

    // Bounds of the decoded stretch; they grow exactly as in the decoder, which keeps both
    // codebook memories equal.
    int lo = layout.state_position, hi = lo + mode.state_short_length;
    for (int t = 0; t < layout.target_count; ++t) {
        const cb_target& target = layout.targets[t];
        int* indices = target.slot < 0 ? params.extra_cb : params.cb[target.slot];
        int* gains = target.slot < 0 ? params.extra_gain : params.gain[target.slot];
        code_target(target, residual, filters.weighting[target.subblock], decoded, lo, hi,
                    indices, gains);
        lo = std::min(lo, target.position);
        hi = std::max(hi, target.position + target.length);
    }
    pack(mode, params, bytes);
}

void encoder::state::analyse(frame_params& params, subblock_filters& filters) {
    float lsf[2][lpc_order];
    float qlsf[2][lpc_order];
    for (int set = 0; set < mode.lsf_sets; ++set) {
        float windowed[240];
        // The last set uses the newest 240 samples under the asymmetric window. In the two-set
        // mode the first set uses the oldest 240, 60 samples earlier, under the Hanning window.
        const bool last = set == mode.lsf_sets - 1;
        const float* window = last ? asymmetric_window : hanning_window;
        const float* from = lpc_buffer + (last ? lpc_lookback : 0);
        for (int i = 0; i < 240; ++i) windowed[i] = from[i] * window[i];
        float r[lpc_size], a[lpc_size], expanded[lpc_size];
        autocorrelation(windowed, 240, r);
        // Lag windowing must precede the recursion, which derives the predictor from these values.
        for (int i = 0; i < lpc_size; ++i) r[i] *= lag_window[i];
        levinson_durbin(r, a);
        bandwidth_expand(a, lpc_chirp_analysis, expanded);
        // When no LSF vector can be found, the last one of the previous frame stands in, for
        // either set.
        if (!lpc_to_lsf(expanded, lsf[set]))
            std::copy(lsf_old, lsf_old + lpc_order, lsf[set]);
        quantize_lsf(lsf[set], params.lsf + set * lsf_splits, qlsf[set]);
        // The decoder applies the same step after dequantising, so both interpolate from identical
        // vectors.
        stabilize_lsf(qlsf[set]);
    }

    float a[lpc_size];
    for (int sub = 0; sub < mode.subblocks; ++sub) {
        const float *from_q, *to_q, *from, *to;
        float weight;
        // The end points must be chosen as in the decoder's decode_filters(), or the synthesis
        // filters on the two sides would differ.
        if (mode.lsf_sets == 2) {
            weight = lsf_weights_30ms[sub];
            from = sub == 0 ? lsf_old : lsf[0];
            to = sub == 0 ? lsf[0] : lsf[1];
            from_q = sub == 0 ? qlsf_old : qlsf[0];
            to_q = sub == 0 ? qlsf[0] : qlsf[1];
        } else {
            weight = lsf_weights_20ms[sub];
            from = lsf_old;
            to = lsf[0];
            from_q = qlsf_old;
            to_q = qlsf[0];
        }
        interpolate_lpc(from_q, to_q, weight, filters.synthesis[sub]);
        // The weighting filter only steers the search and is not sent, so it can come from the
        // unquantised vectors.
        interpolate_lpc(from, to, weight, a);
        bandwidth_expand(a, lpc_chirp_weighting, filters.weighting[sub]);
    }
    const int last = mode.lsf_sets - 1;
    // Kept back until here because the loop above still reads the previous frame's vectors.
    std::copy(lsf[last], lsf[last] + lpc_order, lsf_old);
    std::copy(qlsf[last], qlsf[last] + lpc_order, qlsf_old);
}

// The pair of sub-blocks with the most energy, ends tapered and the middle favoured.
int encoder::state::choose_start(const float* residual) const {
    static const float ramp[5] = {1.0f / 6, 2.0f / 6, 3.0f / 6, 4.0f / 6, 5.0f / 6};
    static const float bias_30[5] = {0.8f, 0.9f, 1.0f, 0.9f, 0.8f};
    static const float bias_20[3] = {0.9f, 1.0f, 0.9f};
    const float* bias = mode.subblocks == 6 ? bias_30 : bias_20;
    int best = 1;
    // Below any possible energy, so a silent frame picks position 1; on equal scores the earlier
    // position stays.
    float best_energy = -1;
    for (int start = 1; start < mode.subblocks; ++start) {
        const float* x = residual + (start - 1) * subblock_length;
        float energy = 0;
        for (int i = 0; i < state_length; ++i) {
            float w = 1.0f;
            if (i < 5) w = ramp[i];
            // Mirrors the ramp at the far end: sample 75 weighs 5/6 and sample 79 weighs 1/6.
            if (i >= state_length - 5) w = ramp[state_length - 1 - i];
            energy += w * x[i] * x[i];
        }
        energy *= bias[start - 1];
        if (energy > best_energy) {
            best_energy = energy;
            best = start;
        }
    }
    return best;
}

void encoder::state::code_target(const cb_target& target, const float* residual,
                                 const float* weighting, float* decoded, int lo, int hi,
                                 int* indices, int* gains) {
    const int length = target.length;
    const int memory_length = target.memory_length;
    float memory[cb_memory_length];
    gather_memory(decoded, lo, hi, target.backward, memory_length, memory);

    // Memory and target through the weighting filter, from rest.
    float weighted[cb_memory_length + subblock_length];
    // Memory and target are filtered as one continuous run, so the target includes the filter's
    // ringing from the memory. A backward target is reversed first, to continue on from the
    // memory.
    std::copy(memory, memory + memory_length, weighted);
    for (int i = 0; i < length; ++i)
        weighted[memory_length + i] =
            residual[target.backward ? target.position + length - 1 - i : target.position + i];
    float zero_memory[lpc_order] = {};
    synthesis_filter(weighting, weighted, memory_length + length, zero_memory);

    const codebook weighted_book(weighted, memory_length, length);
    // Slot 0 has a smaller index range for stages 2 and 3, so its search is restricted to vectors
    // that can be sent.
    search.run(weighted_book, weighted + memory_length, length, target.slot == 0, indices, gains);

    // The indices were found in the weighted domain, but the excitation is built from the
    // unweighted memory, as the decoder does.
    const codebook book(memory, memory_length, length);
    float vector[subblock_length];
    construct_vector(book, indices, gains, length, vector);
    for (int i = 0; i < length; ++i)
        decoded[target.backward ? target.position + length - 1 - i : target.position + i] = vector[i];
    // Renumbered last, because construct_vector() above takes full numbers; the decoder undoes
    // this in read_frame().
    if (target.slot == 0)
        for (int stage = 1; stage < cb_stages; ++stage)
            indices[stage] = full_to_reduced_index(indices[stage]);
}

encoder::encoder(frame_mode mode) : state_(new state(mode)) {}
encoder::~encoder() = default;
encoder::encoder(encoder&&) noexcept = default;
encoder& encoder::operator=(encoder&&) noexcept = default;
int encoder::frame_samples() const { return state_->mode.block_length; }
int encoder::frame_bytes() const { return state_->mode.frame_bytes; }
void encoder::encode(const int16_t* pcm, uint8_t* bytes) { state_->encode(pcm, bytes); }

}  // namespace ilbc
