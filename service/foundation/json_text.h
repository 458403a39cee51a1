#pragma once
// The one way text from outside (servers, Config.ini, scenario files) becomes JSON: it never
// throws, and arrays or objects nested deeper than kMaxJsonDepth are an error like any text that does
// not parse.

#include <json/json.h>

#include <string>

namespace quorvex {

constexpr int kMaxJsonDepth = 64;

// False, with the reason in error when one is given, for text that is not JSON or nests too deep;
// out is left as it was.
bool parse_json(const std::string& text, Json::Value& out, std::string* error = nullptr) noexcept;

// Compact text (members in name order, no spaces, one line feed at the end), as the desktop reads it.
std::string compact_json_text(const Json::Value& value);

}  // namespace quorvex
