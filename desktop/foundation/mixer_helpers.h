#pragma once
// The volume pop-ups' mixer setting, on the sound card mixer helper the service uses.

namespace tambra {

// Kinds: 0 (or any not below) speakers, 1 wave-out, 2 synthesizer, 3 CD, 4 line-in, 5 every
// microphone of every card (first channel only). value runs 0..65535 and is scaled to each control's
// own range; values outside are clamped. Kind 5 is always true; the others tell whether the line's
// volume was set.
bool SetMixerVolume(unsigned int kind, int value);

}  // namespace tambra
