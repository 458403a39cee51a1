/*
 * Finds a codec's row by a linear scan of the table and works out packet payload sizes from a
 * row's frame figures.
 */
#include "service/foundation/codec_table.h"

namespace quorvex {
namespace {

constexpr int32_t kFallbackFigure = 10;

}  // namespace

codec_descriptor find_codec(std::string_view name)
{
    for (const codec_descriptor& row : codec_table) {
        if (row.name == name) return row;
    }
    // Relies on the "NULL" row staying first in the table.
    return codec_table[0];
}

int32_t codec_payload_bytes(const codec_descriptor& codec, int32_t packet_ms)
{
    const bool counted = codec.frame_ms != 0 && codec.frame_bytes != 0;
    const int32_t frame_ms = counted ? codec.frame_ms : kFallbackFigure;
    const int32_t frame_bytes = counted ? codec.frame_bytes : kFallbackFigure;
    // Dividing first drops part frames: ILBC at 50 ms holds one 30 ms frame, so 50 bytes.
    return packet_ms / frame_ms * frame_bytes;
}

}  // namespace quorvex
