#include "service/foundation/ini_text.h"

#include <algorithm>

namespace quorvex {
namespace {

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

}  // namespace

parsed_ini parse_ini(const std::string& text)
{
    parsed_ini result;
    ini_section* current = &result.sections[""];
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;

        if (line[0] == '[') {
            const size_t close = line.find(']');
            const std::string name = close == std::string::npos ? "" : line.substr(1, close - 1);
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
        current->keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return result;
}

std::string format_ini(const ini_sections& sections)
{
    std::string text;
    for (const auto& [name, section] : sections) {
        if (!name.empty()) text += "[" + name + "]\n";
        for (const auto& [key, value] : section.keys) text += key + "=" + single_line(value) + "\n";
    }
    return text;
}

}  // namespace quorvex
