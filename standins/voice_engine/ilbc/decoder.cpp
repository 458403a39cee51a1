/*
 * Turns coded frames back into 16-bit speech. A frame is unpacked and checked, its LSF vectors
 * become one synthesis filter per sub-block, and its excitation is rebuilt outwards from the start
 * state by codebook vectors drawn from what is already decoded. The excitation then passes through
 * the optional enhancer, the synthesis filters and a high-pass. A lost frame joins that path at
 * the enhancer with concealed excitation. Filter memories, the last LSF vector and the concealment
 * history carry over between calls, so frames must arrive in order.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "standins/voice_engine/ilbc/codebook.h"
#include "standins/voice_engine/ilbc/concealment.h"
#include "standins/voice_engine/ilbc/enhancer.h"
#include "standins/voice_engine/ilbc/excitation_layout.h"
#include "standins/voice_engine/ilbc/filters.h"
#include "standins/voice_engine/ilbc/frame_params.h"
#include "standins/voice_engine/ilbc/ilbc.h"
#include "standins/voice_engine/ilbc/lpc.h"
#include "standins/voice_engine/ilbc/start_state.h"

namespace ilbc {

namespace {

using filter_set = float[max_subblocks][lpc_size];

int16_t to_pcm(float y) {
    // The negated test lets NaN in here, where both sign checks fail and it becomes 0; 40000
    // becomes 32767.
    if (!(std::fabs(y) < 32768.0f)) return y > 0 ? 32767 : y < 0 ? -32768 : 0;  // also NaN
    // The clamp still matters: 32767.6 passes the test above but rounds to 32768.
    return int16_t(std::clamp<long>(std::lround(y), -32768, 32767));
}

// Number of valid indices for a target. With 147 samples of memory, a 40-sample target has 2 *
// (108 + 20) = 256; shorter targets get no augmented vectors.
int codebook_size(const cb_target& target) {
    const int augmented = target.length == subblock_length ? cb_augmented_vectors : 0;
    return 2 * (target.memory_length - target.length + 1 + augmented);
}

}  // namespace

struct decoder::state {
    state(frame_mode m, bool enhance)
        : mode(geometry_of(m)), use_enhancer(enhance), enhance_(mode), plc(mode),
          highpass(output_highpass) {
        // The first frame has no predecessor, so interpolation starts from the mean LSF vector and
        // the delayed sub-blocks start from pass-through filters.
        std::copy(lsf_mean, lsf_mean + lpc_order, qlsf_old);
        for (auto& filter : previous) {
            std::fill_n(filter, lpc_size, 0.0f);
            filter[0] = 1.0f;
        }
    }

    bool decode(const uint8_t* bytes, size_t length, int16_t* pcm);
    void conceal(int16_t* pcm);

    // Must stay declared ahead of enhance_ and plc, which are initialised from it.
    const mode_geometry& mode;

private:
    bool read_frame(const uint8_t* bytes, size_t length, frame_params& params) const;
    void decode_filters(const frame_params& params, filter_set& filters);
    void decode_excitation(const frame_params& params, const filter_set& filters,
                           float* excitation) const;
    void synthesize(const float* excitation, const filter_set& filters, int16_t* pcm);

    bool use_enhancer;
    enhancer enhance_;
    concealment plc;
    biquad highpass;
    // Last quantised LSF vector of the latest decoded frame; concealment leaves it unchanged.
    float qlsf_old[lpc_order];
    float synthesis_memory[lpc_order] = {};
    filter_set previous;  // the last frame's filters, for the sub-blocks the enhancer delays
};

bool decoder::state::decode(const uint8_t* bytes, size_t length, int16_t* pcm) {
    frame_params params;
    // Refusal comes before any state changes, so the caller can still conceal the same frame.
    if (!read_frame(bytes, length, params)) return false;
    filter_set filters;
    decode_filters(params, filters);
    float excitation[max_block_length];
    decode_excitation(params, filters, excitation);
    // Must come before remember(), which clears the loss count and shifts the concealed history
    // that merge() compares with.
    if (plc.after_loss()) plc.merge(excitation);
    // The history takes the excitation before enhancement, the same domain in which conceal()
    // extends it.
    plc.remember(excitation, filters[mode.subblocks - 1]);
    synthesize(excitation, filters, pcm);
    return true;
}

void decoder::state::conceal(int16_t* pcm) {
    float excitation[max_block_length];
    plc.conceal(excitation);
    filter_set filters;
    // Every sub-block reuses the final filter of the last decoded frame, or the pass-through
    // filter if there has been none.
    for (int sub = 0; sub < mode.subblocks; ++sub)
        std::copy(plc.last_lpc(), plc.last_lpc() + lpc_size, filters[sub]);
    synthesize(excitation, filters, pcm);
}

// A frame of the wrong size, one marked empty, one with an impossible start state position or
// one naming a codebook vector that does not exist is refused.
bool decoder::state::read_frame(const uint8_t* bytes, size_t length, frame_params& params) const {
    if (bytes == nullptr || length != size_t(mode.frame_bytes)) return false;
    unpack(mode, bytes, params);
    // The start state covers sub-blocks start - 1 and start, so start must be at least 1 and below
    // the sub-block count; this is checked before the layout is derived from it.
    if (params.empty != 0 || params.start < 1 || params.start >= mode.subblocks) return false;
    const excitation_layout layout = layout_of(mode, params.start, params.state_first);
    for (int t = 0; t < layout.target_count; ++t) {
        const cb_target& target = layout.targets[t];
        int* indices = target.slot < 0 ? params.extra_cb : params.cb[target.slot];
        // Stages 2 and 3 of slot 0 arrive in the reduced numbering. They are rewritten in place,
        // so decode_excitation() sees full numbers, and the conversion must run only once per
        // frame.
        if (target.slot == 0)
            for (int stage = 1; stage < cb_stages; ++stage)
                indices[stage] = reduced_to_full_index(indices[stage]);
        for (int stage = 0; stage < cb_stages; ++stage)
            if (indices[stage] >= codebook_size(target)) return false;
    }
    return true;
}

void decoder::state::decode_filters(const frame_params& params, filter_set& filters) {
    float qlsf[2][lpc_order];
    for (int set = 0; set < mode.lsf_sets; ++set) {
        dequantize_lsf(params.lsf + set * lsf_splits, qlsf[set]);
        stabilize_lsf(qlsf[set]);
    }
    for (int sub = 0; sub < mode.subblocks; ++sub) {
        // With two sets, the first sub-block lies between the previous frame's vector and set 0,
        // the others between set 0 and set 1. With one set, all run from the previous vector to
        // the new one.
        if (mode.lsf_sets == 2) {
            interpolate_lpc(sub == 0 ? qlsf_old : qlsf[0], sub == 0 ? qlsf[0] : qlsf[1],
                            lsf_weights_30ms[sub], filters[sub]);
        } else {
            interpolate_lpc(qlsf_old, qlsf[0], lsf_weights_20ms[sub], filters[sub]);
        }
    }
    // Saved only after the loop, which still needs the previous frame's vector.
    const float* last = qlsf[mode.lsf_sets - 1];
    std::copy(last, last + lpc_order, qlsf_old);
}

void decoder::state::decode_excitation(const frame_params& params, const filter_set& filters,
                                       float* excitation) const {
    std::fill_n(excitation, mode.block_length, 0.0f);
    const excitation_layout layout = layout_of(mode, params.start, params.state_first);
    decode_start_state(params.scale, params.state, mode.state_short_length,
                       filters[params.start - 1], excitation + layout.state_position);
    // [lo, hi) is the stretch decoded so far, the only part gather_memory() may draw on.
    int lo = layout.state_position, hi = lo + mode.state_short_length;
    for (int t = 0; t < layout.target_count; ++t) {
        const cb_target& target = layout.targets[t];
        const int* indices = target.slot < 0 ? params.extra_cb : params.cb[target.slot];
        const int* gains = target.slot < 0 ? params.extra_gain : params.gain[target.slot];
        float memory[cb_memory_length];
        gather_memory(excitation, lo, hi, target.backward, target.memory_length, memory);
        const codebook book(memory, target.memory_length, target.length);
        float vector[subblock_length];
        construct_vector(book, indices, gains, target.length, vector);
        // Backward targets are coded in reversed time: at position 40 with length 40, vector[0]
        // lands on sample 79.
        for (int i = 0; i < target.length; ++i)
            excitation[target.backward ? target.position + target.length - 1 - i
                                       : target.position + i] = vector[i];
        // Each finished target widens the stretch and serves as memory for the next, so targets
        // must be decoded in layout order.
        lo = std::min(lo, target.position);
        hi = std::max(hi, target.position + target.length);
    }
}

void decoder::state::synthesize(const float* excitation, const filter_set& filters,
                                int16_t* pcm) {
    const int length = mode.block_length;
    float speech[max_block_length];
    int shift = 0;  // sub-blocks by which the enhancer delays the excitation
    if (use_enhancer) {
        enhance_.process(excitation, speech);
        // The enhancer's output lags its input, so each sub-block needs the filter that belongs to
        // the older excitation. A delay of 80 samples gives a shift of 2, and with six sub-blocks,
        // sub-block 0 then uses previous[4].
        shift = mode.enhancer_delay / subblock_length;
    } else {
        std::copy(excitation, excitation + length, speech);
    }
    for (int sub = 0; sub < mode.subblocks; ++sub) {
        const int source = sub - shift;
        const float* a = source < 0 ? previous[mode.subblocks + source] : filters[source];
        // Filters in place; the memory runs on across sub-blocks and frames, so there is no break
        // at their borders.
        synthesis_filter(a, speech + sub * subblock_length, subblock_length, synthesis_memory);
    }
    for (int i = 0; i < length; ++i) {
        pcm[i] = to_pcm(highpass.step(speech[i]));
    }
    // Done after the loop has read the old filters, and for concealed frames too, whose excitation
    // the enhancer also delays.
    std::memcpy(previous, filters, sizeof(previous));
}

decoder::decoder(frame_mode mode, bool enhancer) : state_(new state(mode, enhancer)) {}
decoder::~decoder() = default;
decoder::decoder(decoder&&) noexcept = default;
decoder& decoder::operator=(decoder&&) noexcept = default;
int decoder::frame_samples() const { return state_->mode.block_length; }
// On false, pcm has not been written.
bool decoder::decode(const uint8_t* bytes, size_t length, int16_t* pcm) {
    return state_->decode(bytes, length, pcm);
}
void decoder::conceal(int16_t* pcm) { state_->conceal(pcm); }

}  // namespace ilbc
