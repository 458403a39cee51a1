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

// Section name -> key -> value.
using ini_changes = std::map<std::string, std::map<std::string, std::string>>;

// The text with the changes made in place, read as parse_ini reads it: the line of a changed key
// takes the new value where it stands; a key the section lacks goes after the section's last line;
// a section the text lacks goes at the end (the empty-named one at the top). Every other line stays
// as it was: comments, blank lines, unknown keys, the order of sections and keys. Line breaks in a
// value become blanks, so that a value cannot make lines of its own.
std::string edit_ini(const std::string& text, const ini_changes& changes);

}  // namespace quorvex
