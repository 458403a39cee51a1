/*
 * Turns ini text into sections and keys, and merges changed keys back into such text. parse_ini
 * fills the maps line by line. edit_ini first replaces the lines of changed keys where they stand
 * and notes where each section ends, then inserts the keys that had no line. Both split, trim and
 * sort lines by the same rules and must be changed together, or an edit could land where parse_ini
 * does not look for it.
 */
#include "service/foundation/ini_text.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quorvex {
namespace {

// With '\r' among them, a line that ends in CR LF parses like one that ends in LF.
const char* const kWhiteSpace = " \t\n\r\v\f";

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::string single_line(std::string value)
{
    std::replace(value.begin(), value.end(), '\n', ' ');
    std::replace(value.begin(), value.end(), '\r', ' ');
    return value;
}

// A header line's section name; empty for a broken header. Only for lines that start with '['.
std::string header_name(const std::string& line)
{
    // For "[audio]" close is 6, and the 5 characters from index 1 are the name. "[]" gives the
    // empty text and so counts as broken.
    const size_t close = line.find(']');
    return close == std::string::npos ? "" : line.substr(1, close - 1);
}

std::string key_line(const std::string& key, const std::string& value) { return key + "=" + single_line(value); }

}  // namespace

parsed_ini parse_ini(const std::string& text)
{
    parsed_ini result;
    // The pointer stays valid while sections are added, because std::map does not move its
    // elements.
    ini_section* current = &result.sections[""];
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        // For a last line without a line feed, start becomes size + 1, which ends the loop.
        start = end + 1;
        if (line.empty()) continue;

        if (line[0] == '[') {
            const std::string name = header_name(line);
            current = name.empty() ? nullptr : &result.sections[name];
            if (current) current->name = name;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (!current) {
            result.lossy = true;
            continue;
        }
        // "url=x=1" gives the key "url" and the value "x=1"; "rate = 5" gives the key "rate " with
        // its blank.
        current->keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return result;
}

std::string edit_ini(const std::string& text, const ini_changes& changes)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    // Which section each line belongs to (none below a broken header), and where each section's
    // last non-blank line is, so that new keys join their section.
    std::map<std::string, size_t> section_end;  // index after the section's last non-blank line
    std::set<std::pair<std::string, std::string>> written;
    std::string current_name;
    bool in_section = true;  // the empty-named section until the first header
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trim(lines[i]);
        if (line.empty()) continue;
        if (line[0] == '[') {
            current_name = header_name(line);
            in_section = !current_name.empty();
            // The header itself counts as a line of the section, so a section without keys has a
            // place for new ones too. When a header is repeated, the last one sets the place.
            if (in_section) section_end[current_name] = i + 1;
            continue;
        }
        if (!in_section) continue;
        section_end[current_name] = i + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const auto section = changes.find(current_name);
        if (section == changes.end()) continue;
        const std::string key = line.substr(0, equals);
        const auto change = section->second.find(key);
        if (change == section->second.end()) continue;
        // Each line of a repeated key is rewritten, since parse_ini takes the last of them.
        lines[i] = key_line(key, change->second);
        written.emplace(current_name, key);
    }

    // New keys of known sections, inserted from the bottom up so that earlier places stay right.
    std::map<size_t, std::vector<std::string>, std::greater<size_t>> inserts;
    std::string appended;
    for (const auto& [name, keys] : changes) {
        std::vector<std::string> missing;
        for (const auto& [key, value] : keys) {
            if (!written.count({name, key})) missing.push_back(key_line(key, value));
        }
        const auto end = section_end.find(name);
        if (end != section_end.end()) {
            auto& at = inserts[end->second];
            at.insert(at.end(), missing.begin(), missing.end());
        } else if (name.empty()) {
            auto& at = inserts[0];
            at.insert(at.end(), missing.begin(), missing.end());
        } else {
            // The header is written even when the section has no keys, which is how an added empty
            // section reaches the file.
            appended += "[" + name + "]\n";
            for (const std::string& line : missing) appended += line + "\n";
        }
    }
    for (const auto& [at, new_lines] : inserts) {
        lines.insert(lines.begin() + static_cast<long>(at), new_lines.begin(), new_lines.end());
    }

    std::string out;
    // Each line gets a line feed, also a last one that had none, so appended starts on a line of
    // its own.
    for (const std::string& line : lines) out += line + "\n";
    return out + appended;
}

}  // namespace quorvex
