#pragma once
// Byte-counted text: one byte holding the length of the text's wire form, then those bytes without
// a NUL. The count byte says at most 255, so a sender checks fits() before it stores a text.

#include "service/protocol/message_fields.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace quorvex::wire {

constexpr size_t kByteCountLimit = 255;

struct byte_counted_text {
    using value_type = std::string;

    static bool fits(const std::string& v) { return wire_size(v) <= kByteCountLimit; }

    // Never writes more than the count byte can announce, so a text cannot spill into later fields.
    static void write(writer& w, const std::string& v)
    {
        std::string spare;
        const std::string& wire_text = wire_form(v, spare);
        const uint8_t count = static_cast<uint8_t>(std::min(wire_text.size(), kByteCountLimit));
        w.put(&count, 1);
        w.put(wire_text.data(), count);
    }
    // A message may end right after the count byte: the text is then absent.
    static bool read(reader& r, std::string& v)
    {
        uint8_t count = 0;
        if (!r.get(&count, 1)) return false;
        if (r.remaining() == 0) {
            v.clear();
            return true;
        }
        const char* bytes;
        if (!r.take(bytes, count)) return false;
        from_wire(bytes, count, v);
        return true;
    }
    static size_t size(const std::string& v) { return 1 + std::min(wire_size(v), kByteCountLimit); }
    static std::string print(const std::string& v) { return v; }
};

inline field<byte_counted_text> byte_counted_text_field(const char* n, std::string& v) { return {n, v}; }

}  // namespace quorvex::wire
