/*
 * Reads WAV sound from memory or from a file with the voice engine's reader and moves the result
 * into the service's own type.
 */
#include "service/media/wav_data.h"

#include "standins/voice_engine/wav_file.h"

#include <utility>

namespace quorvex {
namespace {

void take(webrtc::voe::wav_sound& sound, pcm_sound& out)
{
    out.rate = sound.rate;
    out.channels = sound.channels;
    out.samples = std::move(sound.samples);
}

}  // namespace

bool parse_wav(const uint8_t* data, size_t length, pcm_sound& out)
{
    webrtc::voe::wav_sound sound;
    // out is written only on success; a failed read leaves the caller's sound as it was.
    if (!webrtc::voe::parse_wav(data, length, sound)) return false;
    take(sound, out);
    return true;
}

bool read_wav_file(const std::string& path, pcm_sound& out)
{
    webrtc::voe::wav_sound sound;
    std::string error;
    if (!webrtc::voe::read_wav(path, sound, error)) return false;
    take(sound, out);
    return true;
}

}  // namespace quorvex
