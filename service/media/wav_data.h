#pragma once
// 16-bit PCM WAV images: read from a file or from memory for playing, by the voice engine's reader.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

struct pcm_sound {
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

// The sound of a RIFF/WAVE image in 16-bit PCM (a data chunk cut short keeps its audio); false for
// anything else.
bool parse_wav(const uint8_t* data, size_t length, pcm_sound& out);
bool read_wav_file(const std::string& path, pcm_sound& out);

}  // namespace quorvex
