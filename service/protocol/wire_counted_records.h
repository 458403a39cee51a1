#pragma once
// Lists behind an int32 count (little-endian) that is checked against the bytes that remain: a
// count that promises more entries than the message holds makes the message malformed, and a
// count of 0 or less is the empty list.

#include "service/protocol/message_codec.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvex::wire {

// A record with its own fields() declaration, as one value.
template <class Rec>
struct record_value {
    using value_type = Rec;
    static void write(writer& w, const Rec& v)
    {
        encoder e(w);
        walked(v).fields(e);
    }
    static bool read(reader& r, Rec& v)
    {
        decoder d(r);
        v.fields(d);
        return r.ok();
    }
    static size_t size(const Rec& v)
    {
        sizer s;
        walked(v).fields(s);
        return s.total;
    }

private:
    // fields() serves every walker; the encoder and the sizer only read through it.
    static Rec& walked(const Rec& v) { return const_cast<Rec&>(v); }
};

// How many entries of at least entry_bytes each the remaining bytes can hold; false (malformed)
// when the count promises more.
inline bool bounded_count(reader& r, int32_t& count, size_t entry_bytes)
{
    if (!int32_le::read(r, count)) return false;
    if (count <= 0) {
        count = 0;
        return true;
    }
    if (static_cast<size_t>(count) > r.remaining() / entry_bytes) return r.fail();
    return true;
}

// A count, then that many values in encoding Elem, each at least EntryBytes long.
template <class Elem, size_t EntryBytes>
struct counted_list {
    using value_type = std::vector<typename Elem::value_type>;
    static void write(writer& w, const value_type& v)
    {
        int32_le::write(w, static_cast<int32_t>(v.size()));
        for (const auto& entry : v) Elem::write(w, entry);
    }
    static bool read(reader& r, value_type& v)
    {
        int32_t count = 0;
        if (!bounded_count(r, count, EntryBytes)) return false;
        v.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            typename Elem::value_type entry{};
            if (!Elem::read(r, entry)) return false;
            v.push_back(std::move(entry));
        }
        return true;
    }
    static size_t size(const value_type& v)
    {
        size_t total = 4;
        for (const auto& entry : v) total += Elem::size(entry);
        return total;
    }
    static std::string print(const value_type& v) { return decimal(v.size()); }
};

// A count, then that many entries of an int32 key and a value in encoding Elem, EntryBytes at
// least together. Held by key: written in ascending key order, and a key read twice keeps its
// later value.
template <class Elem, size_t EntryBytes>
struct keyed_list {
    using value_type = std::map<int32_t, typename Elem::value_type>;
    static void write(writer& w, const value_type& v)
    {
        int32_le::write(w, static_cast<int32_t>(v.size()));
        for (const auto& [key, entry] : v) {
            int32_le::write(w, key);
            Elem::write(w, entry);
        }
    }
    static bool read(reader& r, value_type& v)
    {
        int32_t count = 0;
        if (!bounded_count(r, count, EntryBytes)) return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t key = 0;
            typename Elem::value_type entry{};
            if (!int32_le::read(r, key) || !Elem::read(r, entry)) return false;
            v[key] = std::move(entry);
        }
        return true;
    }
    static size_t size(const value_type& v)
    {
        size_t total = 4;
        for (const auto& [key, entry] : v) total += int32_le::size(key) + Elem::size(entry);
        return total;
    }
    static std::string print(const value_type& v) { return decimal(v.size()); }
};

template <size_t EntryBytes, class Rec>
field<counted_list<record_value<Rec>, EntryBytes>> record_list_field(const char* n, std::vector<Rec>& v)
{
    return {n, v};
}

template <size_t EntryBytes, class Rec>
field<keyed_list<record_value<Rec>, EntryBytes>> keyed_record_list_field(const char* n, std::map<int32_t, Rec>& v)
{
    return {n, v};
}

inline field<counted_list<int32_le, 4>> int32_list_field(const char* n, std::vector<int32_t>& v) { return {n, v}; }

}  // namespace quorvex::wire
