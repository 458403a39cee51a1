#pragma once
// Inside the service every text is UTF-8; the one conversion to the wire's code page is the protocol's
// field codec. These keep their names and callers: valid UTF-8 comes back unchanged (up to the first
// NUL), and a byte that does not belong to a valid UTF-8 sequence becomes '?'.

#include <string>

namespace quorvex {

std::string utf8_to_ansi(const std::string& text);
std::string ansi_to_utf8(const std::string& text);

}  // namespace quorvex
