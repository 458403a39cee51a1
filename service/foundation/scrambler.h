#pragma once
// The program's own reversible scrambler for call private data. Its key of 45 printable characters is
// configuration shared with the desktop and with whoever reads the scrambled data: the first line of
// "<config folder>/scrambler.key" when only its owner may read that file, else the built-in default.
// The key is never logged.

#include <string>

namespace quorvex {

constexpr size_t kScramblerKeyLength = 45;

// The key in the file at path, or the built-in default when the file is missing, may be read by others
// or holds no valid key.
std::string load_scrambler_key(const std::string& path);

// The key of this process, read once.
const std::string& scrambler_key();

// out[i] = (key[i mod 45] XOR in[i]) + (i mod 45), in 8-bit arithmetic; out[n] = 0. Returns n.
int scramble_bytes(const char* in, int n, char* out);
// The inverse: out[i] = (in[i] - (i mod 45)) XOR key[i mod 45]; out[n] = 0. Returns n.
int unscramble_bytes(const char* in, int n, char* out);

// Base64 of the scrambled bytes of text.
std::string scramble_and_base64(const std::string& text);

}  // namespace quorvex
