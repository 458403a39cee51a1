/*
 * Copies text while checking it as UTF-8: the sequence check measures one character at a time, and
 * the copy loop keeps it or puts '?' in its place. Both public functions do the same work.
 */
#include "service/foundation/code_page.h"

#include <cstring>

namespace quorvex {
namespace {

// Length of the valid UTF-8 sequence at text[0], or 0 when it is not one.
size_t sequence_length(const unsigned char* text, size_t size)
{
    const unsigned char lead = text[0];
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // bounds of the second byte: no overlong forms, surrogates or code points past U+10FFFF
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, so they end in the last branch with stray
    // continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, so a sequence cut off by the end of the text is refused before its
    // missing bytes are read.
    if (size < length || text[1] < low || text[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80) return 0;
    return length;
}

std::string valid_utf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const size_t size = std::strlen(text.c_str());
    std::string result;
    result.reserve(size);
    for (size_t i = 0; i < size;) {
        const size_t length = sequence_length(bytes + i, size - i);
        if (length == 0) {
            result += '?';
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    return result;
}

}  // namespace

std::string utf8_to_ansi(const std::string& text) { return valid_utf8(text); }
std::string ansi_to_utf8(const std::string& text) { return valid_utf8(text); }

}  // namespace quorvex
