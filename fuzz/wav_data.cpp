// Any bytes as a WAV image: the reader stays inside the image, and what it reads is 16-bit PCM in a
// format the engine plays, no more samples than the image has bytes for.

#include "fuzz/check.h"
#include "standins/voice_engine/wav_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> image(data, data + size);  // exactly as long as the input, for ASan
    webrtc::voe::wav_sound sound;
    if (!webrtc::voe::parse_wav(image.data(), image.size(), sound)) return 0;
    fuzz_check(sound.channels >= 1 && sound.rate > 0, "a read sound has a format");
    fuzz_check(sound.samples.size() * 2 <= size, "no more samples than the image holds");
    return 0;
}
