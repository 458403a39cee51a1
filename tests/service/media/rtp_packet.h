#pragma once
// An RTP packet of a given size: sequence number 1, no SSRC, a filler payload.

#include <cstdint>
#include <cstring>
#include <vector>

namespace media_test {

inline std::vector<uint8_t> rtp_packet(uint8_t payload_type, uint32_t timestamp, int size)
{
    std::vector<uint8_t> p(static_cast<size_t>(size), 0x5A);
    p[0] = 0x80;
    p[1] = payload_type;
    p[2] = 0;
    p[3] = 1;
    for (int i = 0; i < 4; ++i) p[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
    std::memset(&p[8], 0, 4);
    return p;
}

}  // namespace media_test
