#pragma once

#include <cstdint>

namespace quorvex {

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks) of `length` bytes of src, followed by a
// NUL; returns the number of characters written. A length of 0 takes src as a NUL-terminated text. dest
// holds at least 4 * ceil(length / 3) + 1 bytes.
int base64_encode(char* dest, const char* src, int length);

// Decodes Base64 text (RFC 4648, '=' padding) into dest and writes a NUL after the bytes; returns
// the byte count. A length of 0 means strlen(text). Decoding stops at the first character outside
// the alphabet ('=' included); a final group of 2 or 3 characters gives 1 or 2 bytes. dest must hold
// length * 3 / 4 + 1 bytes.
int32_t base64_decode(char* dest, const char* text, int32_t length);

}  // namespace quorvex
