#pragma once
// A block carrying text whose length the peer must keep within a fixed limit.

#include "service/protocol/message_fields.h"

#include <cstddef>
#include <optional>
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

// As optional_text_in_block, with the same limit on what is read.
template <size_t Limit>
struct capped_optional_text_in_block : optional_text_in_block {
    static bool read(reader& r, value_type& v)
    {
        size_t length;
        const char* bytes;
        if (!get_block_length(r, length)) return false;
        if (length > Limit) return r.fail();
        if (!r.take(bytes, length)) return false;
        if (length == 0) {
            v.reset();
            return true;
        }
        const std::string wire_text = until_nul(bytes, length);
        v = from_wire(wire_text.data(), wire_text.size());
        return true;
    }
};

template <size_t Limit>
field<capped_text_in_block<Limit>> capped_text_in_block_field(const char* n, std::string& v)
{
    return {n, v};
}

template <size_t Limit>
field<capped_optional_text_in_block<Limit>> capped_text_in_block_field(const char* n, std::optional<std::string>& v)
{
    return {n, v};
}

}  // namespace quorvex::wire
