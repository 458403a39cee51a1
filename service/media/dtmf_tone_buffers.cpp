/*
 * Builds the twelve key tones as complete WAV images, each the sum of two sine waves, and finds
 * the image for a key. dtmf_tone_index gives a key's position in kKeys, and make_tones fills the
 * array in that same order, so the two must change together.
 */
#include "service/media/dtmf_tone_buffers.h"

#include <cmath>
#include <cstring>

namespace quorvex {
namespace {

// Three keys to a row, so index / 3 picks the low tone and index % 3 the high one: '8' has index
// 7, which gives 852 and 1336 Hz.
constexpr char kKeys[kDtmfToneCount + 1] = "123456789*0#";
constexpr int kLow[4] = {697, 770, 852, 941};
constexpr int kHigh[3] = {1209, 1336, 1477};
constexpr int kSamples = 1200;  // 150 ms at 8 kHz
// Two waves of this height add up to at most 2400, well inside 16 bits.
constexpr double kAmplitude = 1200.0;
constexpr double kRadiansPerHz = 0.0007853981633974483;  // 2 pi / 8000

void put16(dtmf_tone& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(dtmf_tone& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_tag(dtmf_tone& b, size_t at, const char* tag) { std::memcpy(&b[at], tag, 4); }

// PCM with an 18-byte format chunk and a fact chunk, as the tones have always been laid out.
dtmf_tone make_tone(int low, int high)
{
    dtmf_tone b(kDtmfToneBytes);
    put_tag(b, 0, "RIFF");
    // The RIFF size leaves out the first 8 bytes: 58 header bytes and 2400 of samples make 2458,
    // so 2450 is written.
    put32(b, 4, kDtmfToneBytes - 8);
    put_tag(b, 8, "WAVE");
    put_tag(b, 12, "fmt ");
    put32(b, 16, 18);
    put16(b, 20, 1);
    put16(b, 22, 1);
    put32(b, 24, 8000);
    put32(b, 28, 16000);
    put16(b, 32, 2);
    put16(b, 34, 16);
    put16(b, 36, 0);
    put_tag(b, 38, "fact");
    put32(b, 42, 4);
    put32(b, 46, kSamples);
    put_tag(b, 50, "data");
    put32(b, 54, kSamples * 2);
    for (int i = 0; i < kSamples; ++i) {
        const int high_part = static_cast<int>(std::trunc(kAmplitude * std::sin(i * high * kRadiansPerHz)));
        const int low_part = static_cast<int>(std::trunc(kAmplitude * std::sin(i * low * kRadiansPerHz)));
        put16(b, 58 + 2 * static_cast<size_t>(i), static_cast<uint16_t>(static_cast<int16_t>(high_part + low_part)));
    }
    return b;
}

std::array<dtmf_tone, kDtmfToneCount> make_tones()
{
    std::array<dtmf_tone, kDtmfToneCount> tones;
    for (size_t key = 0; key < kDtmfToneCount; ++key) tones[key] = make_tone(kLow[key / 3], kHigh[key % 3]);
    return tones;
}

}  // namespace

const std::array<dtmf_tone, kDtmfToneCount>& dtmf_tone_buffers()
{
    static const std::array<dtmf_tone, kDtmfToneCount> tones = make_tones();
    return tones;
}

int dtmf_tone_index(char key)
{
    // strchr also matches the closing null, so a zero key would otherwise give index 12, one past
    // the last tone.
    const char* at = key ? std::strchr(kKeys, key) : nullptr;
    return at ? static_cast<int>(at - kKeys) : -1;
}

}  // namespace quorvex
