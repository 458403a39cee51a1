#pragma once
// Where call sounds and key tones are played: asynchronously, one sound at a time; starting a sound
// replaces the one playing. Neither playing nor stopping waits for the device.

#include "service/media/wav_data.h"

#include <memory>

namespace quorvex {

class sound_output {
public:
    virtual ~sound_output() = default;
    // Starts the sound, once or looped until stopped; false for an empty sound. A device that cannot
    // play it is logged by the player.
    virtual bool play(std::shared_ptr<const pcm_sound> sound, bool loop) = 0;
    virtual void stop() = 0;
    // Lists the sound devices now, off the caller's thread, so that the first call does not wait for
    // the device probing.
    virtual void prepare() = 0;
};

// The default output device through PortAudio, in a sound process of its own.
std::unique_ptr<sound_output> make_portaudio_output();

}  // namespace quorvex
