#pragma once
// A block that always holds a text and its NUL: the int32 length counts the NUL, so an empty text
// is the length 1 and a lone NUL. Read up to the first NUL inside the length, or the whole length
// when it holds none.

#include "service/protocol/message_fields.h"

#include <string>

namespace quorvex::wire {

struct terminated_text_block {
    using value_type = std::string;
    static constexpr bool owns_buffer = true;
    static void write(writer& w, const std::string& v)
    {
        const std::string wire_text = to_wire(v);
        put_le(w, static_cast<uint32_t>(wire_text.size() + 1));
        w.put(wire_text.c_str(), wire_text.size() + 1);
    }
    static bool read(reader& r, std::string& v)
    {
        size_t length;
        const char* bytes;
        if (!get_block_length(r, length) || !r.take(bytes, length)) return false;
        const std::string wire_text = until_nul(bytes, length);
        v = from_wire(wire_text.data(), wire_text.size());
        return true;
    }
    static size_t size(const std::string& v) { return 4 + wire_size(v) + 1; }
    static std::string print(const std::string& v) { return v; }
};

inline field<terminated_text_block> terminated_text_block_field(const char* n, std::string& v) { return {n, v}; }

}  // namespace quorvex::wire
