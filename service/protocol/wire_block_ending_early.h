#pragma once
// A block at which an older sender's message may end right after the int32 length: the bytes are
// then absent and the block is left empty.

#include "service/protocol/message_fields.h"

#include <cstdint>
#include <string>

namespace quorvex::wire {

template <class Block>
struct block_ending_early : Block {
    static constexpr size_t kLengthSize = 4;

    static bool read(reader& r, typename Block::value_type& v)
    {
        if (r.ok() && r.remaining() == kLengthSize) {
            uint32_t ignored = 0;
            get_le(r, ignored);
            v = typename Block::value_type{};
            return true;
        }
        return Block::read(r, v);
    }
};

inline field<block_ending_early<text_in_block>> text_in_block_ending_early_field(const char* n, std::string& v)
{
    return {n, v};
}

inline field<block_ending_early<raw_block>> block_ending_early_field(const char* n, std::string& v)
{
    return {n, v};
}

}  // namespace quorvex::wire
