#pragma once
// How a message class declares its fields: once, in wire order, each with its encoding, its dump
// label and its dump options. Encode, decode, encoded length, release and dump all walk the same
// declaration:
//
//     template <class V> void fields(V& f)
//     {
//         using namespace quorvex::wire;
//         f(text_in_block_field("theSender", theSender).at(4));
//         if (!f.more()) return;                       // optional tail: an older peer stops here
//         f(ipv4_field("sipPhoneIP", sipPhoneIP).at(1));
//     }
//
// Dump options: fields print in wire order after those given an explicit position with at();
// hide() leaves a field out of the dump, secret() also marks it as a secret (never printed);
// label() gives a literal label with its own padding and "= "; as() gives the value's printer.

#include "service/protocol/wire_encodings.h"

#include <string>
#include <vector>

namespace quorvex::wire {

struct dump_options {
    const char* label = nullptr;
    int rank = -1;
    bool shown = true;
    bool secret = false;
};

template <class Self>
struct dump_settings {
    dump_options dump;
    Self& at(int rank) { dump.rank = rank; return self(); }
    Self& hide() { dump.shown = false; return self(); }
    Self& secret() { dump.shown = false; dump.secret = true; return self(); }
    Self& label(const char* literal) { dump.label = literal; return self(); }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

// A value's printer for the dump, taking the value by reference or by copy. Plain function pointers:
// descriptors are built on every walk, and most walks never print.
template <class T>
struct printer {
    std::string (*by_reference)(const T&) = nullptr;
    std::string (*by_value)(T) = nullptr;

    explicit operator bool() const { return by_reference || by_value; }
    std::string operator()(const T& v) const { return by_reference ? by_reference(v) : by_value(v); }
};

// One value in one encoding.
template <class Enc>
struct field : dump_settings<field<Enc>> {
    using value_type = typename Enc::value_type;
    field(const char* n, value_type& v) : name(n), value(&v) {}
    field& as(std::string (*p)(const value_type&)) { print.by_reference = p; return *this; }
    field& as(std::string (*p)(value_type)) { print.by_value = p; return *this; }

    const char* name;
    value_type* value;
    printer<value_type> print;
};

// A nested record: a struct with its own fields() declaration, written in place.
template <class Rec>
struct record_field : dump_settings<record_field<Rec>> {
    record_field(const char* n, Rec& v) : name(n), value(&v) {}
    const char* name;
    Rec* value;
};

// A count in encoding Count, then that many records, each at least min_entry bytes long. A count
// that promises more records than the bytes hold makes the message malformed, never a reason to
// read the fields after the list as records; lists declared while_at_least instead end quietly
// once fewer bytes remain.
template <class Count, class Rec>
struct list_field : dump_settings<list_field<Count, Rec>> {
    list_field(const char* n, std::vector<Rec>& v) : name(n), value(&v) { this->dump.shown = false; }
    list_field& min_entry(size_t bytes) { min_entry_bytes = bytes; return *this; }
    list_field& while_at_least(size_t bytes)
    {
        min_entry_bytes = bytes;
        ends_with_bytes = true;
        return *this;
    }
    list_field& as(std::string (*p)(const std::vector<Rec>&))
    {
        print.by_reference = p;
        this->dump.shown = true;
        return *this;
    }

    const char* name;
    std::vector<Rec>* value;
    size_t min_entry_bytes = 1;
    bool ends_with_bytes = false;
    printer<std::vector<Rec>> print;
};

inline field<int32_le> int32_field(const char* n, int32_t& v) { return {n, v}; }
inline field<int32_net> int32_net_field(const char* n, int32_t& v) { return {n, v}; }
inline field<uint32_le> uint32_field(const char* n, uint32_t& v) { return {n, v}; }
inline field<int16_le> int16_field(const char* n, int16_t& v) { return {n, v}; }
inline field<uint16_le> uint16_field(const char* n, uint16_t& v) { return {n, v}; }
inline field<port_net> port_field(const char* n, uint16_t& v) { return {n, v}; }
inline field<port_host> port_host_field(const char* n, uint16_t& v) { return {n, v}; }
inline field<float64> double_field(const char* n, double& v) { return {n, v}; }
inline field<ipv4> ipv4_field(const char* n, uint32_t& v) { return {n, v}; }
inline field<byte> byte_field(const char* n, uint8_t& v) { return {n, v}; }
inline field<boolean> bool_field(const char* n, bool& v) { return {n, v}; }
inline field<cstring> string_field(const char* n, std::string& v) { return {n, v}; }
inline field<raw_block> block_field(const char* n, std::string& v) { return {n, v}; }
inline field<text_in_block> text_in_block_field(const char* n, std::string& v) { return {n, v}; }
// A block field that may be left unset (the empty block) or set to a text, even an empty one,
// which it carries with its NUL.
inline field<optional_text_in_block> text_in_block_field(const char* n, std::optional<std::string>& v) { return {n, v}; }
inline field<optional_text_in_block> optional_text_in_block_field(const char* n, std::optional<std::string>& v)
{
    return {n, v};
}
inline field<text_block> text_block_field(const char* n, std::string& v) { return {n, v}; }
inline field<media_info> media_info_field(const char* n, MediaInfoList& v) { return {n, v}; }
template <class Rec>
record_field<Rec> record(const char* n, Rec& v) { return {n, v}; }
template <class Count, class Rec>
list_field<Count, Rec> list(const char* n, std::vector<Rec>& v) { return {n, v}; }

}  // namespace quorvex::wire
