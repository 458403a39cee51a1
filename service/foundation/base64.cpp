#include "service/foundation/base64.h"

#include <cstring>

namespace quorvex {

int base64_encode(char* dest, const char* src, int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t size = length == 0 ? std::strlen(src) : (length > 0 ? static_cast<size_t>(length) : 0);
    const auto* in = reinterpret_cast<const unsigned char*>(src);
    char* out = dest;
    for (size_t i = 0; i < size; i += 3) {
        const size_t left = size - i;
        const unsigned value = (in[i] << 16) | (left > 1 ? in[i + 1] << 8 : 0) | (left > 2 ? in[i + 2] : 0);
        *out++ = alphabet[(value >> 18) & 63];
        *out++ = alphabet[(value >> 12) & 63];
        *out++ = left > 1 ? alphabet[(value >> 6) & 63] : '=';
        *out++ = left > 2 ? alphabet[value & 63] : '=';
    }
    *out = '\0';
    return static_cast<int>(out - dest);
}

}  // namespace quorvex
