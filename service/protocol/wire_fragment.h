#pragma once
// One piece of a message that was cut for sending: its payload length as uint16 (little-endian),
// then the payload's bytes.

#include "service/protocol/message_fields.h"

#include <algorithm>
#include <string>

namespace quorvex::wire {

// A piece holds at most this many payload bytes; a longer length on the wire reads as an empty piece.
constexpr size_t kPiecePayloadLimit = 1000;

struct piece_payload {
    using value_type = std::string;
    static void write(writer& w, const std::string& v)
    {
        const size_t n = held(v);
        put_le(w, static_cast<uint16_t>(n));
        w.put(v.data(), n);
    }
    static bool read(reader& r, std::string& v)
    {
        uint16_t n = 0;
        if (!get_le(r, n)) return false;
        if (n > kPiecePayloadLimit) {
            v.clear();
            return true;
        }
        const char* bytes;
        if (!r.take(bytes, n)) return false;
        v.assign(bytes, n);
        return true;
    }
    static size_t size(const std::string& v) { return 2 + held(v); }
    static std::string print(const std::string& v) { return decimal(held(v)); }

private:
    static size_t held(const std::string& v) { return std::min(v.size(), kPiecePayloadLimit); }
};

inline field<piece_payload> piece_payload_field(const char* n, std::string& v) { return {n, v}; }

}  // namespace quorvex::wire
