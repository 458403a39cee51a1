#pragma once
// Splitting and replacing in texts, and the checks and masking of phone numbers.

#include <string>
#include <vector>

namespace quorvex {

// Splits at each whole occurrence of the delimiter text, so a piece may hold some of its characters.
// One piece more than delimiters found; an empty text gives one empty piece.
std::vector<std::string> split_string(const std::string& text, const std::string& delimiter);

// Every occurrence of from replaced by to, left to right, a replacement never searched again; an empty
// from changes nothing.
std::string replace_all(std::string text, const std::string& from, const std::string& to);

// The pieces of a "%^#" record: three texts (empty when missing) and a number (-1 when missing or empty).
void split_caret_record(const std::string& text, std::string& first, std::string& second, std::string& third,
                        int& fourth);

bool is_digits(const std::string& text);  // not empty, only '0'-'9'
// An optional leading '-', then only digits, '.' and ',' with at most one '.', and not a lone '.'.
bool is_numeric(const std::string& text);
// A dialled number without its trunk: the text after the first ':', or the whole text without one.
std::string number_after_trunk(const std::string& number);

// 11 characters beginning with '1', or 12 beginning with "01"; only the part after a first ':' counts, and
// a text with '@' is never one.
bool is_mobile_number(const std::string& text);

// Whether a name from outside may become one part of a path: not empty, not "." or "..", and no
// separator or control character, so the path never leaves its folder.
bool is_safe_path_component(const std::string& name);

// With enabled set, a numeric text of 7, 8, 11 or 12 characters comes back with digits in the middle (or,
// for 7 and 8, at the front) replaced by "****"; anything else comes back unchanged.
std::string mask_phone_number(const std::string& text, bool enabled);

}  // namespace quorvex
