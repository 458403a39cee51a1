#pragma once
// The ring and call sounds, and the key tone of a sent digit, played on the PC's sound device
// directly, not through the voice engine.

#include "service/media/sound_output.h"

#include <string>

namespace quorvex {

// Kinds of play_sound.
enum sound_kinds : int {
    kSoundRing = 0,        // a delivered call rings: Ring.wav of the program folder, looped
    kSoundRingBack = 1,    // an outgoing call waits to be answered, looped
    kSoundQueue = 2,       // a call waits in a skill group's queue, looped
    kSoundStop = 3,        // stops the sound, unless the last was kSoundNotice
    kSoundReleased = 4,    // once
    kSoundNotice = 5,      // once
    kSoundConnected = 6,   // once
};

class call_sounds {
public:
    call_sounds(sound_output& output, std::string program_folder);

    int play_sound(int kind);    // always 1
    void play_dtmf_tone(char key);  // nothing for a character without a tone
    void prepare() { output_.prepare(); }

private:
    sound_output& output_;
    std::string ring_file_;
    int last_kind_ = kSoundRing;
};

// The process's call sounds on the default output device.
int play_sound(int kind);
void play_dtmf_tone(char key);
void prepare_sounds();

}  // namespace quorvex
