/*
 * Maps call events and dialled keys to sounds and hands them to one sound output. The free
 * functions share a single call_sounds made on first use, which remembers the last kind played
 * because a stop depends on it.
 */
#include "service/media/play_sound.h"

#include "service/foundation/folders.h"
#include "service/media/builtin_sounds.h"
#include "service/media/dtmf_tone_buffers.h"

#include <memory>

namespace quorvex {

call_sounds::call_sounds(sound_output& output, std::string program_folder)
    : output_(output), ring_file_(std::move(program_folder) + "/Ring.wav")
{
}

int call_sounds::play_sound(int kind)
{
    switch (kind) {
    case kSoundRing: {
        auto ring = std::make_shared<pcm_sound>();
        // The file is read anew for each ring; when it cannot be read or the output refuses it,
        // the built-in ring plays instead.
        if (!read_wav_file(ring_file_, *ring) || !output_.play(ring, true))
            output_.play(builtin_sound(kBuiltinRing), true);
        break;
    }
    case kSoundRingBack: output_.play(builtin_sound(kBuiltinRingBack), true); break;
    case kSoundQueue: output_.play(builtin_sound(kBuiltinQueue), true); break;
    case kSoundStop:
        // A stop right after a notice lets it play out. That stop is itself recorded as the last
        // kind, so a second one does end the sound.
        if (last_kind_ != kSoundNotice) output_.stop();
        break;
    case kSoundReleased: output_.play(builtin_sound(kBuiltinReleased), false); break;
    case kSoundNotice: output_.play(builtin_sound(kBuiltinNotice), false); break;
    case kSoundConnected: output_.play(builtin_sound(kBuiltinConnected), false); break;
    default: break;
    }
    last_kind_ = kind;
    return 1;
}

void call_sounds::play_dtmf_tone(char key)
{
    const int index = dtmf_tone_index(key);
    if (index < 0) return;
    const dtmf_tone& image = dtmf_tone_buffers()[static_cast<size_t>(index)];
    auto tone = std::make_shared<pcm_sound>();
    if (parse_wav(image.data(), image.size(), *tone)) output_.play(tone, false);
}

namespace {

call_sounds& process_sounds()
{
    // Made before the sounds that hold a reference to it, and therefore destroyed after them.
    static const std::unique_ptr<sound_output> output = make_portaudio_output();
    static call_sounds sounds(*output, get_program_folder());
    return sounds;
}

}  // namespace

int play_sound(int kind) { return process_sounds().play_sound(kind); }
void play_dtmf_tone(char key) { process_sounds().play_dtmf_tone(key); }
void prepare_sounds() { process_sounds().prepare(); }

}  // namespace quorvex
