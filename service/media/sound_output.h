#pragma once
// Where call sounds and key tones are played: asynchronously, one sound at a time; starting a sound
// replaces the one playing.

#include "service/media/wav_data.h"

#include <memory>

namespace quorvex {

class sound_output {
public:
    virtual ~sound_output() = default;
    // Starts the sound, once or looped until stopped; false when it cannot be played.
    virtual bool play(std::shared_ptr<const pcm_sound> sound, bool loop) = 0;
    virtual void stop() = 0;
};

// The default output device through PortAudio.
std::unique_ptr<sound_output> make_portaudio_output();

}  // namespace quorvex
