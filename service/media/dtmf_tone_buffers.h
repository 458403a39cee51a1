#pragma once
// The key tones the agent hears when it sends a digit: twelve 150 ms WAV images in memory, in the
// order '1'-'9', '*', '0', '#'.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex {

constexpr size_t kDtmfToneCount = 12;
constexpr size_t kDtmfToneBytes = 2458;

using dtmf_tone = std::vector<uint8_t>;

// Built once, on first use.
const std::array<dtmf_tone, kDtmfToneCount>& dtmf_tone_buffers();

// The buffer index of a key, -1 for a character without a tone.
int dtmf_tone_index(char key);

}  // namespace quorvex
