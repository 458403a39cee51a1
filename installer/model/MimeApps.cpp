/*
 * Edits the list as a text: it is split into lines, one pass finds the type's line and the bounds
 * of the defaults group, and the lines are joined again, so that other types and groups keep their
 * lines and order. No file is touched here: the caller passes the text in and stores what comes
 * back. The positions found hold only until the first insert or erase.
 */
#include "installer/model/MimeApps.h"

#include <vector>

namespace {

constexpr const char* kDefaults = "[Default Applications]";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool IsGroup(const std::string& line) { return !line.empty() && line.front() == '['; }

// The line of type in the defaults group, and where that group ends; npos when missing.
struct Place {
    size_t group = std::string::npos;
    size_t line = std::string::npos;
    // One past the group's last line that is not empty, so that a new entry goes above the blank
    // lines before the next group. With the header at 0, an entry at 1, a blank at 2 and the next
    // header at 3, it is 2.
    size_t end = std::string::npos;
};

Place Find(const std::vector<std::string>& lines, const std::string& type)
{
    Place place;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (IsGroup(lines[i])) {
            if (place.group != std::string::npos) return place;
            if (lines[i] == kDefaults) place.group = i;
            place.end = i + 1;
            continue;
        }
        if (place.group == std::string::npos) continue;
        if (!lines[i].empty()) place.end = i + 1;
        // The '=' is part of the comparison: without it "text/x" would also match the line of
        // "text/xml".
        if (lines[i].compare(0, type.size() + 1, type + "=") == 0) place.line = i;
    }
    return place;
}

// Takes the line away, and the group with it when nothing else is left in it.
void Remove(std::vector<std::string>& lines, const Place& place)
{
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(place.line));
    size_t end = place.group + 1;
    while (end < lines.size() && !IsGroup(lines[end])) {
        if (!lines[end].empty()) return;
        ++end;
    }
    size_t start = place.group;
    // Takes back the blank line that WithMimeDefault puts above a group it adds, so that adding a
    // handler and removing it does not leave a gap behind.
    if (start > 0 && lines[start - 1].empty()) --start;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

std::string MimeDefault(const std::string& text, const std::string& type)
{
    const std::vector<std::string> lines = Lines(text);
    const Place place = Find(lines, type);
    return place.line == std::string::npos ? std::string() : lines[place.line].substr(type.size() + 1);
}

std::string WithMimeDefault(const std::string& text, const std::string& type, const std::string& handler)
{
    std::vector<std::string> lines = Lines(text);
    const Place place = Find(lines, type);
    const std::string entry = type + "=" + handler;
    if (place.line != std::string::npos) {
        if (handler.empty())
            Remove(lines, place);
        else
            lines[place.line] = entry;
    } else if (!handler.empty() && place.group != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.end), entry);
    } else if (!handler.empty()) {
        if (!lines.empty() && !lines.back().empty()) lines.push_back("");
        lines.push_back(kDefaults);
        lines.push_back(entry);
    }
    std::string result;
    for (const std::string& line : lines) result += line + "\n";
    return result;
}

bool HoldsNothing(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }
