#pragma once
// AES rounds on the processor's AES instructions, for the processors that have them. Round keys are
// the expanded schedule as bytes, 16 per round: the cipher's own for enciphering, the equivalent
// inverse cipher's for deciphering.

#include <cstddef>
#include <cstdint>

namespace aes_ni {

// True when this processor has the AES instructions (checked once).
bool supported();

// Both take whole 16-byte blocks; out may be in. Only to be called when supported().
void encrypt_blocks(const uint8_t* round_keys, int rounds, const uint8_t* in, uint8_t* out, size_t blocks);
void decrypt_blocks(const uint8_t* round_keys, int rounds, const uint8_t* in, uint8_t* out, size_t blocks);

}  // namespace aes_ni
