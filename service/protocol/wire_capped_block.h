#pragma once
// A block carrying text whose length the peer must keep within a fixed limit.

#include "service/protocol/message_fields.h"

#include <cstddef>
#include <string>

namespace quorvex::wire {

// As text_in_block, but a length above Limit (the NUL included) marks the message malformed.
template <size_t Limit>
struct capped_text_in_block : text_in_block {
    static bool read(reader& r, std::string& v)
    {
        size_t length;
        const char* bytes;
        if (!get_block_length(r, length)) return false;
        if (length > Limit) return r.fail();
        if (!r.take(bytes, length)) return false;
        from_wire_until_nul(bytes, length, v);
        return true;
    }
};

template <size_t Limit>
field<capped_text_in_block<Limit>> capped_text_in_block_field(const char* n, std::string& v)
{
    return {n, v};
}

}  // namespace quorvex::wire
