#pragma once
// A 16-bit mono PCM WAV image of the given samples, for tests that need a sound file.

#include <cstdint>
#include <string>
#include <vector>

inline std::string wav_image(const std::vector<int16_t>& samples, uint32_t rate)
{
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::string w = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
                    le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4);
    w.append(reinterpret_cast<const char*>(samples.data()), data);
    return w;
}
