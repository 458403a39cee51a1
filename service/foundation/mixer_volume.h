#pragma once
// Volumes of the sound card's mixer lines, as values 0..65535 scaled to each control's own range.
// Kinds: 1 wave-out, 2 synthesizer, 3 CD, 4 line-in, 5 the microphones of the recording side,
// any other the speakers (master).

#include <cstdint>

namespace quorvex {

// Kind 5 sets the first channel of every microphone capture control of every card and is true even
// when there is none; any other kind sets all channels of its line on the first card, false when the
// mixer, the line or its volume control is missing or the setting fails.
bool set_mixer_volume(int kind, uint32_t value);

// The line's volume on the first card (the first microphone for kind 5); 0 when the mixer or the line
// is missing, -1 when reading fails.
int get_mixer_volume(int kind);

}  // namespace quorvex
