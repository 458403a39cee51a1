#pragma once

namespace quorvex {

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks) of `length` bytes of src, followed by a
// NUL; returns the number of characters written. A length of 0 takes src as a NUL-terminated text. dest
// holds at least 4 * ceil(length / 3) + 1 bytes.
int base64_encode(char* dest, const char* src, int length);

}  // namespace quorvex
