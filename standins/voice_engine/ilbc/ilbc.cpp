/*
 * Keeps the frame mode behind each codec object and derives the sample and byte counts of a frame
 * from it. encode clears a whole frame of bytes, decode reports false and leaves pcm alone, and
 * conceal fills a frame with silence.
 */
#include "standins/voice_engine/ilbc/ilbc.h"

#include <algorithm>

namespace ilbc {

namespace {
int samples_of(frame_mode mode) { return mode == frame_mode::ms30 ? 240 : 160; }
int bytes_of(frame_mode mode) { return mode == frame_mode::ms30 ? 50 : 38; }
}  // namespace

struct encoder::state {
    frame_mode mode;
};

encoder::encoder(frame_mode mode) : state_(new state{mode}) {}
// Defined here because unique_ptr can delete state only where that type is complete. A moved-from
// object holds no state and must be assigned again before its sizes are asked for.
encoder::~encoder() = default;
encoder::encoder(encoder&&) noexcept = default;
encoder& encoder::operator=(encoder&&) noexcept = default;
int encoder::frame_samples() const { return samples_of(state_->mode); }
int encoder::frame_bytes() const { return bytes_of(state_->mode); }
void encoder::encode(const int16_t*, uint8_t* bytes) { std::fill_n(bytes, frame_bytes(), 0); }

struct decoder::state {
    frame_mode mode;
};

decoder::decoder(frame_mode mode, bool) : state_(new state{mode}) {}
decoder::~decoder() = default;
decoder::decoder(decoder&&) noexcept = default;
decoder& decoder::operator=(decoder&&) noexcept = default;
int decoder::frame_samples() const { return samples_of(state_->mode); }
bool decoder::decode(const uint8_t*, size_t, int16_t*) { return false; }
void decoder::conceal(int16_t* pcm) { std::fill_n(pcm, frame_samples(), 0); }

}  // namespace ilbc
