#pragma once
// Texts are UTF-8 inside the service and GB18030 on the platform's wire. This is the one place
// that converts between the two; pure ASCII passes through untouched.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace quorvex::wire {

// Inline with the ASCII path of from_wire: nearly every text on the wire is ASCII, and a message
// holds dozens of them.
inline bool is_ascii(const char* data, size_t size)
{
    // A word at a time, the last word overlapping the one before: texts run from a few bytes to
    // hundreds.
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    uint64_t seen = 0;
    if (size >= 8) {
        uint64_t word;
        for (size_t i = 0; i + 8 <= size; i += 8) {
            std::memcpy(&word, data + i, 8);
            seen |= word;
        }
        std::memcpy(&word, data + size - 8, 8);
        seen |= word;
    } else if (size >= 4) {
        uint32_t first, last;
        std::memcpy(&first, data, 4);
        std::memcpy(&last, data + size - 4, 4);
        seen = first | last;
    } else {
        for (size_t i = 0; i < size; ++i) seen |= static_cast<unsigned char>(data[i]);
    }
    return (seen & kHighBits) == 0;
}

// UTF-8 -> GB18030. Bytes that are not valid UTF-8 become '?'.
std::string to_wire(const std::string& text);

// The text's wire bytes without a copy when it is all ASCII: the text itself, else its conversion
// left in spare.
const std::string& wire_form(const std::string& text, std::string& spare);

// GB18030 -> UTF-8 of text that is not all ASCII. Bytes that are not valid GB18030 become '?'.
std::string converted_from_wire(const char* data, size_t size);

// GB18030 -> UTF-8, into out (whose buffer is reused). Bytes that are not valid GB18030 become '?'.
inline void from_wire(const char* data, size_t size, std::string& out)
{
    if (is_ascii(data, size))
        out.assign(data, size);
    else
        out = converted_from_wire(data, size);
}

inline std::string from_wire(const char* data, size_t size)
{
    std::string text;
    from_wire(data, size, text);
    return text;
}

// As from_wire, of the bytes before the first NUL (all size bytes when there is none).
inline void from_wire_until_nul(const char* data, size_t size, std::string& out)
{
    const void* nul = std::memchr(data, '\0', size);
    from_wire(data, nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size, out);
}

}  // namespace quorvex::wire
