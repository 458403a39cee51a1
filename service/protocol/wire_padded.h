#pragma once
// A value that sits in a wider slot: written as the value followed by zero bytes up to the slot's
// size; read as the value, with the filler skipped whatever it holds.

#include "service/protocol/message_fields.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex::wire {

template <class Enc, size_t Filler>
struct padded {
    using value_type = typename Enc::value_type;
    static void write(writer& w, const value_type& v)
    {
        Enc::write(w, v);
        const char zeros[Filler] = {};
        w.put(zeros, Filler);
    }
    // The value is stored only when the filler is there too.
    static bool read(reader& r, value_type& v)
    {
        value_type value{};
        const char* filler;
        if (!Enc::read(r, value) || !r.take(filler, Filler)) return false;
        v = value;
        return true;
    }
    static size_t size(const value_type& v) { return Enc::size(v) + Filler; }
    static std::string print(const value_type& v) { return Enc::print(v); }
};

// A 16-bit number held in host order (little-endian on the wire) in a 4-byte slot.
inline field<padded<uint16_le, 2>> uint16_slot_field(const char* n, uint16_t& v) { return {n, v}; }
// A port held in network order in a 4-byte slot.
inline field<padded<port_net, 2>> port_slot_field(const char* n, uint16_t& v) { return {n, v}; }

}  // namespace quorvex::wire
