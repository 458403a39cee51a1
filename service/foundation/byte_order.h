#pragma once
// Little-endian 32-bit values in raw datagram and frame headers.

#include <cstdint>

namespace quorvex {

inline void put_le32(char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
}

inline uint32_t get_le32(const char* at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(at[i])} << (8 * i);
    return value;
}

}  // namespace quorvex
