#pragma once
// The field encodings of the platform protocol. Each encoding says how one value is written,
// read, sized and printed; message classes name an encoding for every field they declare. A read
// of a number or a text stores its value only when it succeeds (the decoder relies on that).

#include "service/foundation/net_helpers.h"
#include "service/protocol/MediaInfoList.h"
#include "service/protocol/wire_io.h"
#include "service/protocol/wire_text.h"

#include <arpa/inet.h>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace quorvex::wire {

constexpr size_t kTextBlockLimit = 1023;  // text blocks are read into a 1024-byte zeroed buffer

template <typename U>
void put_le(writer& w, U v)
{
    unsigned char b[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    w.put(b, sizeof b);
}

template <typename U>
void put_be(writer& w, U v)
{
    unsigned char b[sizeof(U)];
    for (size_t i = 0; i < sizeof(U); ++i) b[sizeof(U) - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
    w.put(b, sizeof b);
}

template <typename U>
bool get_le(reader& r, U& v)
{
    unsigned char b[sizeof(U)];
    if (!r.get(b, sizeof b)) return false;
    U x = 0;
    for (size_t i = 0; i < sizeof(U); ++i) x = static_cast<U>(x | static_cast<U>(static_cast<U>(b[i]) << (8 * i)));
    v = x;
    return true;
}

template <typename U>
bool get_be(reader& r, U& v)
{
    unsigned char b[sizeof(U)];
    if (!r.get(b, sizeof b)) return false;
    U x = 0;
    for (size_t i = 0; i < sizeof(U); ++i) x = static_cast<U>((x << 8) | b[i]);
    v = x;
    return true;
}

// A block's int32 length, checked against what remains.
inline bool get_block_length(reader& r, size_t& length)
{
    uint32_t raw = 0;
    if (!get_le(r, raw)) return false;
    const int32_t signed_length = static_cast<int32_t>(raw);
    if (signed_length < 0 || static_cast<size_t>(signed_length) > r.remaining()) return r.fail();
    length = static_cast<size_t>(signed_length);
    return true;
}

inline void put_wire_cstring(writer& w, const std::string& text)
{
    std::string spare;
    const std::string& wire_text = wire_form(text, spare);
    w.put(wire_text.c_str(), wire_text.size() + 1);
}

inline size_t wire_size(const std::string& text)
{
    std::string spare;
    return wire_form(text, spare).size();
}

inline std::string until_nul(const char* data, size_t size)
{
    const void* nul = std::memchr(data, '\0', size);
    return std::string(data, nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size);
}

// A block carrying text: the length counts the NUL that ends the wire text.
inline void put_block_text(writer& w, const std::string& text)
{
    std::string spare;
    const std::string& wire_text = wire_form(text, spare);
    put_le(w, static_cast<uint32_t>(wire_text.size() + 1));
    w.put(wire_text.c_str(), wire_text.size() + 1);
}

// A block's bytes up to their first NUL, as text; length tells how long the block was.
inline bool get_block_text(reader& r, std::string& text, size_t& length)
{
    const char* bytes;
    if (!get_block_length(r, length) || !r.take(bytes, length)) return false;
    from_wire_until_nul(bytes, length, text);
    return true;
}

template <typename T>
std::string decimal(T v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// int32, little-endian.
struct int32_le {
    using value_type = int32_t;
    static void write(writer& w, int32_t v) { put_le(w, static_cast<uint32_t>(v)); }
    static bool read(reader& r, int32_t& v)
    {
        uint32_t x;
        if (!get_le(r, x)) return false;
        v = static_cast<int32_t>(x);
        return true;
    }
    static size_t size(int32_t) { return 4; }
    static std::string print(int32_t v) { return decimal(v); }
};

// int32 held in host order, big-endian on the wire.
struct int32_net {
    using value_type = int32_t;
    static void write(writer& w, int32_t v) { put_be(w, static_cast<uint32_t>(v)); }
    static bool read(reader& r, int32_t& v)
    {
        uint32_t x;
        if (!get_be(r, x)) return false;
        v = static_cast<int32_t>(x);
        return true;
    }
    static size_t size(int32_t) { return 4; }
    static std::string print(int32_t v) { return decimal(v); }
};

// unsigned 32-bit number, little-endian; prints unsigned.
struct uint32_le {
    using value_type = uint32_t;
    static void write(writer& w, uint32_t v) { put_le(w, v); }
    static bool read(reader& r, uint32_t& v) { return get_le(r, v); }
    static size_t size(uint32_t) { return 4; }
    static std::string print(uint32_t v) { return decimal(v); }
};

struct int16_le {
    using value_type = int16_t;
    static void write(writer& w, int16_t v) { put_le(w, static_cast<uint16_t>(v)); }
    static bool read(reader& r, int16_t& v)
    {
        uint16_t x;
        if (!get_le(r, x)) return false;
        v = static_cast<int16_t>(x);
        return true;
    }
    static size_t size(int16_t) { return 2; }
    static std::string print(int16_t v) { return decimal(v); }
};

struct uint16_le {
    using value_type = uint16_t;
    static void write(writer& w, uint16_t v) { put_le(w, v); }
    static bool read(reader& r, uint16_t& v) { return get_le(r, v); }
    static size_t size(uint16_t) { return 2; }
    static std::string print(uint16_t v) { return decimal(v); }
};

// A port held in network order, copied as it is; prints in host order.
struct port_net {
    using value_type = uint16_t;
    static void write(writer& w, uint16_t v) { w.put(&v, 2); }
    static bool read(reader& r, uint16_t& v) { return r.get(&v, 2); }
    static size_t size(uint16_t) { return 2; }
    static std::string print(uint16_t v) { return decimal(ntohs(v)); }
};

// A port held in host order, big-endian on the wire.
struct port_host {
    using value_type = uint16_t;
    static void write(writer& w, uint16_t v) { put_be(w, v); }
    static bool read(reader& r, uint16_t& v) { return get_be(r, v); }
    static size_t size(uint16_t) { return 2; }
    static std::string print(uint16_t v) { return decimal(v); }
};

struct float64 {
    using value_type = double;
    static void write(writer& w, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        put_le(w, bits);
    }
    static bool read(reader& r, double& v)
    {
        uint64_t bits;
        if (!get_le(r, bits)) return false;
        std::memcpy(&v, &bits, 8);
        return true;
    }
    static size_t size(double) { return 8; }
    static std::string print(double v) { return decimal(v); }
};

// An IPv4 address held in network order, copied as it is.
struct ipv4 {
    using value_type = uint32_t;
    static void write(writer& w, uint32_t v) { w.put(&v, 4); }
    static bool read(reader& r, uint32_t& v) { return r.get(&v, 4); }
    static size_t size(uint32_t) { return 4; }
    static std::string print(uint32_t v) { return ip_to_string(v); }
};

struct byte {
    using value_type = uint8_t;
    static void write(writer& w, uint8_t v) { w.put(&v, 1); }
    static bool read(reader& r, uint8_t& v) { return r.get(&v, 1); }
    static size_t size(uint8_t) { return 1; }
    static std::string print(uint8_t v) { return decimal(static_cast<int>(static_cast<int8_t>(v))); }
};

// Written as 1 or 0; read as true only for exactly 1.
struct boolean {
    using value_type = bool;
    static void write(writer& w, bool v)
    {
        const uint8_t b = v ? 1 : 0;
        w.put(&b, 1);
    }
    static bool read(reader& r, bool& v)
    {
        uint8_t b;
        if (!r.get(&b, 1)) return false;
        v = b == 1;
        return true;
    }
    static size_t size(bool) { return 1; }
    static std::string print(bool v) { return v ? "1" : "0"; }
};

// The text's bytes, then one NUL.
struct cstring {
    using value_type = std::string;
    static void write(writer& w, const std::string& v) { put_wire_cstring(w, v); }
    static bool read(reader& r, std::string& v)
    {
        const char* text;
        size_t length;
        if (!r.get_cstring(text, length)) return false;
        from_wire(text, length, v);
        return true;
    }
    static size_t size(const std::string& v) { return wire_size(v) + 1; }
    static std::string print(const std::string& v) { return until_nul(v.data(), v.size()); }
};

// int32 length, then raw bytes that are never converted.
struct raw_block {
    using value_type = std::string;
    static constexpr bool owns_buffer = true;
    static void write(writer& w, const std::string& v)
    {
        put_le(w, static_cast<uint32_t>(v.size()));
        w.put(v.data(), v.size());
    }
    static bool read(reader& r, std::string& v)
    {
        size_t length;
        const char* bytes;
        if (!get_block_length(r, length) || !r.take(bytes, length)) return false;
        v.assign(bytes, length);
        return true;
    }
    static size_t size(const std::string& v) { return 4 + v.size(); }
    static std::string print(const std::string& v) { return until_nul(v.data(), v.size()); }
};

// A block carrying text: its length counts the NUL; an empty text is the empty block.
struct text_in_block {
    using value_type = std::string;
    static constexpr bool owns_buffer = true;
    static void write(writer& w, const std::string& v)
    {
        if (v.empty())
            put_le(w, uint32_t{0});
        else
            put_block_text(w, v);
    }
    static bool read(reader& r, std::string& v)
    {
        size_t length;
        return get_block_text(r, v, length);
    }
    static size_t size(const std::string& v) { return v.empty() ? 4 : 4 + wire_size(v) + 1; }
    static std::string print(const std::string& v) { return until_nul(v.data(), v.size()); }
};

// A block carrying text that tells an absent text (the empty block) from a set but empty one (a
// block holding only the NUL), for the few messages whose peers see the difference.
struct optional_text_in_block {
    using value_type = std::optional<std::string>;
    static constexpr bool owns_buffer = true;
    static void write(writer& w, const value_type& v)
    {
        if (v)
            put_block_text(w, *v);
        else
            put_le(w, uint32_t{0});
    }
    static bool read(reader& r, value_type& v)
    {
        std::string text;
        size_t length;
        if (!get_block_text(r, text, length)) return false;
        v = length == 0 ? value_type() : value_type(std::move(text));
        return true;
    }
    static size_t size(const value_type& v) { return v ? 4 + wire_size(*v) + 1 : 4; }
    static std::string print(const value_type& v) { return v ? until_nul(v->data(), v->size()) : std::string(); }
};

// int32 length, then the text without a NUL; only the first 1023 bytes are kept.
struct text_block {
    using value_type = std::string;
    static void write(writer& w, const std::string& v)
    {
        std::string spare;
        const std::string& wire_text = wire_form(v, spare);
        put_le(w, static_cast<uint32_t>(wire_text.size()));
        w.put(wire_text.data(), wire_text.size());
    }
    static bool read(reader& r, std::string& v)
    {
        size_t length;
        const char* bytes;
        if (!get_block_length(r, length) || !r.take(bytes, length)) return false;
        from_wire_until_nul(bytes, length < kTextBlockLimit ? length : kTextBlockLimit, v);
        return true;
    }
    static size_t size(const std::string& v) { return 4 + wire_size(v); }
    static std::string print(const std::string& v) { return until_nul(v.data(), v.size()); }
};

struct media_info {
    using value_type = MediaInfoList;
    static void write(writer& w, const MediaInfoList& v)
    {
        const int32_t n = v.Encode(w.position(), w.room());
        if (n > 0) w.skip(static_cast<size_t>(n));
    }
    static bool read(reader& r, MediaInfoList& v)
    {
        MediaInfoList list;
        const int32_t n = list.Decode(r.position(), r.remaining());
        const char* consumed;
        if (n < 0 || !r.take(consumed, static_cast<size_t>(n))) return r.fail();
        v = std::move(list);
        return true;
    }
    static size_t size(const MediaInfoList& v) { return v.EncodedLength(); }
    static std::string print(const MediaInfoList& v) { return v.ToString(); }
};

}  // namespace quorvex::wire
