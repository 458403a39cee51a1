#pragma once
// Texts of the local control link: UTF-8 on the wire, as inside the service, so never converted.

#include "service/protocol/message_fields.h"

#include <string>

namespace quorvex::wire {

// The text's bytes as they are, then one NUL.
struct utf8_cstring {
    using value_type = std::string;
    static void write(writer& w, const std::string& v) { w.put(v.c_str(), v.size() + 1); }
    static bool read(reader& r, std::string& v)
    {
        const char* text;
        size_t length;
        if (!r.get_cstring(text, length)) return false;
        v.assign(text, length);
        return true;
    }
    static size_t size(const std::string& v) { return v.size() + 1; }
    static std::string print(const std::string& v) { return v; }
};

inline field<utf8_cstring> utf8_string_field(const char* n, std::string& v) { return {n, v}; }

}  // namespace quorvex::wire
