#pragma once
// JSON texts from the desktop and the speech services: parsed without throwing, written compactly
// (members in name order, no spaces, one line feed at the end) as the desktop expects them.

#include <json/json.h>

#include <string>

namespace quorvex {

// False, with value null, when the text is not JSON or nests deeper than the reader allows.
bool parse_json_text(const std::string& text, Json::Value& value);
std::string compact_json_text(const Json::Value& value);

}  // namespace quorvex
