#pragma once
// The text form of Config.ini: "[section]" headers and "key=value" lines.

#include <map>
#include <string>

namespace quorvex {

struct ini_section {
    std::string name;
    std::map<std::string, std::string> keys;
};

// By name; the section with the empty name holds the key lines before the first header.
using ini_sections = std::map<std::string, ini_section>;

struct parsed_ini {
    ini_sections sections;
    bool lossy = false;  // key lines that belong to no readable section were left out
};

// Lines are trimmed of white space; blank lines and lines without '=' are skipped. The key is the text
// before the first '=', the value the rest, neither trimmed; a later key replaces an earlier one, and a
// repeated header continues its section. Key lines below a header without a name or without its ']'
// belong to no section until the next header.
parsed_ini parse_ini(const std::string& text);

// Sections and keys in name order, the empty-named section first and without a header. Line breaks in a
// value become blanks, so that a value cannot make lines of its own.
std::string format_ini(const ini_sections& sections);

}  // namespace quorvex
