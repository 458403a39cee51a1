#pragma once
// The codecs the service knows, with the frame figures by which the media code counts packets. Constant
// data, one table for the whole program, ready before any other static object is built.

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvex {

struct codec_descriptor {
    std::string_view name;  // as in media descriptions and configuration
    int32_t frame_ms;       // duration of one frame
    int32_t frame_bytes;    // encoded bytes per frame
    int32_t extra;          // kept with the row; nothing reads it
};

inline constexpr std::array<codec_descriptor, 7> codec_table = {{
    {"NULL", 0, 0, 0},
    {"G729", 10, 10, 160},
    {"G729/20", 10, 10, 160},
    {"ILBC", 30, 50, 480},
    {"ISAC", 0, 0, 0},
    {"G711", 10, 10, 160},
    {"G711/20", 10, 10, 160},
}};

// The row of exactly that name (case counts); the "NULL" row for a name the table lacks.
codec_descriptor find_codec(std::string_view name);

// Payload bytes of one packet by the call-quality capture's rule: packet_ms / frame_ms frames of
// frame_bytes each, where a row with a 0 figure counts as frames of 10 ms and 10 bytes.
int32_t codec_payload_bytes(const codec_descriptor& codec, int32_t packet_ms);

}  // namespace quorvex
