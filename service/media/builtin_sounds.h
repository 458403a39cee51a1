#pragma once
// The program's own call sounds, made of tones, for the kinds that have no file.

#include "service/media/wav_data.h"

#include <memory>

namespace quorvex {

enum builtin_sound_ids : int {
    kBuiltinRing = 118,  // when Ring.wav is missing or cannot be played
    kBuiltinQueue = 120,
    kBuiltinReleased = 121,
    kBuiltinRingBack = 122,
    kBuiltinNotice = 123,
    kBuiltinConnected = 124,
};

// 8 kHz mono; made once per id. Null for an id without a sound.
std::shared_ptr<const pcm_sound> builtin_sound(int id);

}  // namespace quorvex
