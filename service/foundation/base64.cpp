/*
 * Converts between bytes and Base64 text by packing bits into an integer and taking them out again
 * in groups of 6 or 8.
 */
#include "service/foundation/base64.h"

#include <cstring>

namespace quorvex {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int base64_encode(char* dest, const char* src, int length)
{
    // A negative length counts as no input, so dest gets only the NUL.
    const size_t size = length == 0 ? std::strlen(src) : (length > 0 ? static_cast<size_t>(length) : 0);
    const auto* in = reinterpret_cast<const unsigned char*>(src);
    char* out = dest;
    for (size_t i = 0; i < size; i += 3) {
        const size_t left = size - i;
        // Missing bytes count as zero bits: "Hi" packs to 0x486900, whose sextets 18, 6 and 36
        // give "SGk", and '=' fills the last place.
        const unsigned value = (in[i] << 16) | (left > 1 ? in[i + 1] << 8 : 0) | (left > 2 ? in[i + 2] : 0);
        *out++ = kAlphabet[(value >> 18) & 63];
        *out++ = kAlphabet[(value >> 12) & 63];
        *out++ = left > 1 ? kAlphabet[(value >> 6) & 63] : '=';
        *out++ = left > 2 ? kAlphabet[value & 63] : '=';
    }
    *out = '\0';
    return static_cast<int>(out - dest);
}

int32_t base64_decode(char* dest, const char* text, int32_t length)
{
    const size_t count = length == 0 ? std::strlen(text) : length > 0 ? static_cast<size_t>(length) : 0;
    size_t written = 0;
    uint32_t bits = 0;
    int pending = 0;  // bits gathered and not yet written
    // The NUL test is needed because strchr also finds the alphabet's own terminator, which would
    // pass as index 64.
    for (size_t i = 0; i < count && text[i] != '\0'; ++i) {
        const char* found = std::strchr(kAlphabet, text[i]);
        if (!found) break;
        bits = (bits << 6) | static_cast<uint32_t>(found - kAlphabet);
        pending += 6;
        // At most 6 bits are pending before a character is added, so one byte at most comes out
        // per turn. "SGk" brings 18 bits: two bytes, with the last 2 bits dropped.
        if (pending >= 8) {
            pending -= 8;
            dest[written++] = static_cast<char>((bits >> pending) & 0xFF);
        }
    }
    dest[written] = '\0';
    return static_cast<int32_t>(written);
}

}  // namespace quorvex
