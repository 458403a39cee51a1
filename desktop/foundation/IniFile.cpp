/*
 * Keeps an INI file in memory as sections of key and value texts with their comments, and turns it
 * back into text. ReadFile hands the file's text to ReadText, which passes each readable line to
 * ReadLine; WriteFile replaces the file with what Render builds. sectionNames_ and sections_ run
 * in parallel, as do keyNames and values inside a section, so each insertion or removal must touch
 * both. Typed getters and setters are thin layers over GetValue and SetValue, which look names up
 * from the front, so the first match wins. Reading adds to what is already held; call Clear first
 * for a fresh start.
 */
#include "desktop/foundation/IniFile.h"

#include "platform/files.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kFormatBufferSize = 2048;  // formatted values are short: numbers and short texts
constexpr mode_t kNewFileMode = 0600;
const char* const kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// UTF-8 text is the norm here, so only control characters make a line unreadable.
bool StartsReadable(const std::string& line)
{
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise
    // be negative and count as unreadable. The caller must pass a line that is not empty. A
    // leading tab (0x09) makes a line unreadable too.
    const unsigned char first = static_cast<unsigned char>(line[0]);
    return first >= 0x20 && first != 0x7F;
}

// A value or name cannot make lines of its own: its line breaks become blanks.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string Formatted(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    // Longer results are cut to 2047 characters plus the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

// The attribute lets the compiler check arguments against the format; it stands on a separate
// declaration because GCC does not accept it there on a definition.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Formatted(format, args);
    va_end(args);
    return text;
}

}  // namespace

CIniFile::CIniFile(std::string path) : path_(std::move(path)) {}

// Folds ASCII letters only, whatever the locale, so the bytes of UTF-8 characters stay intact.
std::string CIniFile::FoldCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Independent of the locale, so the decimal sign is a point everywhere: 1.5 gives "1.500000".
// to_chars writes no terminator, hence the string is built up to result.ptr.
std::string CIniFile::FormatDouble(double value)
{
    char text[kFormatBufferSize];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

// Reads what FormatDouble writes, also without regard to the locale. from_chars accepts neither
// leading blanks nor a plus sign, so both are skipped first. Text after the number is ignored: "
// +2.5x" gives 2.5. No number, or one out of range, gives 0.0.
double CIniFile::ParseDouble(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string::npos) return 0.0;
    if (text[at] == '+') ++at;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

bool CIniFile::NamesEqual(const std::string& a, const std::string& b) const
{
    if (!caseInsensitive_) return a == b;
    if (a.size() != b.size()) return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

bool CIniFile::ReadFile()
{
    std::string text;
    if (platform::read_file(path_, text) != 0) return false;
    return ReadText(text);
}

// Returns whether any section is held afterwards, so a text of comments alone gives false although
// its header comments were taken.
bool CIniFile::ReadText(const std::string& text)
{
    // Left in place, the mark would become part of the first line.
    size_t at = text.compare(0, 3, kUtf8ByteOrderMark) == 0 ? 3 : 0;
    std::string current;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!StartsReadable(line)) {
            badLines_.push_back(line);
            continue;
        }
        // A carriage return inside a line reads as the blank it is written as, so that a text read back
        // after a save means what it meant before.
        ReadLine(OneLine(line), current);
    }
    return !sections_.empty();
}

// The first of the four special characters decides what the line is. "a=b;c" is therefore key "a"
// with value "b;c", while "a;b=c" is the comment "b=c" and its "a" is dropped. Nothing is trimmed:
// "a = 5" has the key "a " and the value " 5". A line with none of the four is ignored.
void CIniFile::ReadLine(const std::string& line, std::string& current)
{
    const size_t special = line.find_first_of(";#[=");
    if (special == std::string::npos) return;
    switch (line[special]) {
    case ';':
    case '#': {
        const std::string comment = line.substr(special + 1);
        if (sections_.empty()) {
            headerComments_.push_back(comment);
        } else {
            const int32_t section = FindSection(current);
            if (section >= 0) sections_[section].comments.push_back(comment);
        }
        return;
    }
    case '=':
        // A key ahead of any header goes into a section with an empty name, created here.
        SetValue(current, line.substr(0, special), line.substr(special + 1), true);
        return;
    default: {
        // Searching from the right lets a name hold a bracket: "[a]b]" names the section "a]b".
        const size_t close = line.rfind(']');
        if (close == std::string::npos || close < special) return;
        current = line.substr(special + 1, close - special - 1);
        // A repeated header adds a second entry, but the keys and comments below it join the first
        // section of that name, since FindSection stops there.
        AddSection(current);
        return;
    }
    }
}

// Writes only what the object holds: blank lines, ignored lines and unreadable ones do not come
// back. Comments marked "#" return with ";", and a section's comments all stand above its keys,
// wherever they were read.
std::string CIniFile::Render() const
{
    std::string text;
    for (const std::string& comment : headerComments_) text += ";" + OneLine(comment) + "\n";
    if (!headerComments_.empty()) text += "\n";
    for (size_t i = 0; i < sections_.size(); ++i) {
        text += "[" + OneLine(sectionNames_[i]) + "]\n";
        for (const std::string& comment : sections_[i].comments) text += ";" + OneLine(comment) + "\n";
        for (size_t k = 0; k < sections_[i].keyNames.size(); ++k)
            text += OneLine(sections_[i].keyNames[k]) + "=" + OneLine(sections_[i].values[k]) + "\n";
        text += "\n";
    }
    return text;
}

bool CIniFile::WriteFile() const { return platform::replace_file(path_, Render(), kNewFileMode); }

void CIniFile::Clear()
{
    sections_.clear();
    sectionNames_.clear();
    headerComments_.clear();
    badLines_.clear();
}

int32_t CIniFile::FindSection(const std::string& section) const
{
    for (size_t i = 0; i < sectionNames_.size(); ++i)
        if (NamesEqual(sectionNames_[i], section)) return static_cast<int32_t>(i);
    return -1;
}

// A missing section arrives as -1 and yields -1, so callers can chain FindSection into this
// without a check between.
int32_t CIniFile::FindKeyInSection(int32_t section, const std::string& key) const
{
    if (!ValidSection(section)) return -1;
    const std::vector<std::string>& names = sections_[section].keyNames;
    for (size_t i = 0; i < names.size(); ++i)
        if (NamesEqual(names[i], key)) return static_cast<int32_t>(i);
    return -1;
}

int32_t CIniFile::AddSection(const std::string& section)
{
    sectionNames_.push_back(section);
    sections_.emplace_back();
    return SectionCount() - 1;
}

// The default stands in for a missing key only; a key with an empty value returns the empty text.
std::string CIniFile::GetValue(const std::string& section, const std::string& key, const std::string& def) const
{
    const int32_t s = FindSection(section);
    const int32_t k = FindKeyInSection(s, key);
    return k < 0 ? def : sections_[s].values[k];
}

// The default takes the same route as a stored text. An empty or non-numeric value gives 0, not
// the default, and "12abc" gives 12.
int32_t CIniFile::GetValueI(const std::string& section, const std::string& key, int32_t def) const
{
    return std::atoi(GetValue(section, key, Formatted("%d", def)).c_str());
}

// Any number but 0 is true; words such as "true" read as 0 and so give false.
bool CIniFile::GetValueB(const std::string& section, const std::string& key, bool def) const
{
    return GetValueI(section, key, def ? 1 : 0) != 0;
}

// The default passes through six decimals as well: 0.1234567 comes back as 0.123457.
double CIniFile::GetValueF(const std::string& section, const std::string& key, double def) const
{
    return ParseDouble(GetValue(section, key, FormatDouble(def)));
}

// Returns how many conversions succeeded: "10,x" under "%d,%d" gives 1 and leaves the second
// target unwritten. A missing or empty value gives 0 and touches no target.
int32_t CIniFile::GetValueScan(const std::string& section, const std::string& key, const char* format, ...) const
{
    const std::string value = GetValue(section, key, "");
    if (value.empty()) return 0;
    va_list args;
    va_start(args, format);
    const int converted = std::vsscanf(value.c_str(), format, args);
    va_end(args);
    // vsscanf returns EOF, a negative number, when the text ends before the first conversion, as
    // with blanks alone.
    return converted < 0 ? 0 : converted;
}

// Without create, only an existing key is overwritten and false means nothing changed.
bool CIniFile::SetValue(const std::string& section, const std::string& key, const std::string& value, bool create)
{
    int32_t s = FindSection(section);
    if (s < 0) {
        if (!create) return false;
        s = AddSection(section);
    }
    const int32_t k = FindKeyInSection(s, key);
    if (k >= 0) {
        sections_[s].values[k] = value;
        return true;
    }
    if (!create) return false;
    sections_[s].keyNames.push_back(key);
    sections_[s].values.push_back(value);
    return true;
}

bool CIniFile::SetValueI(const std::string& section, const std::string& key, int32_t value)
{
    return SetValue(section, key, Formatted("%d", value), true);
}

bool CIniFile::SetValueB(const std::string& section, const std::string& key, bool value)
{
    return SetValueI(section, key, value ? 1 : 0);
}

bool CIniFile::SetValueF(const std::string& section, const std::string& key, double value)
{
    return SetValue(section, key, FormatDouble(value), true);
}

bool CIniFile::SetValueFormat(const std::string& section, const std::string& key, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string value = Formatted(format, args);
    va_end(args);
    return SetValue(section, key, value, true);
}

// The section stays, even when its last key goes.
bool CIniFile::DeleteValue(const std::string& section, const std::string& key)
{
    const int32_t s = FindSection(section);
    const int32_t k = FindKeyInSection(s, key);
    if (k < 0) return false;
    sections_[s].keyNames.erase(sections_[s].keyNames.begin() + k);
    sections_[s].values.erase(sections_[s].values.begin() + k);
    return true;
}

// Takes the section's keys and comments with it, and moves the index of each later section down by
// one, so indexes held by a caller must be looked up again.
bool CIniFile::DeleteSection(const std::string& section)
{
    const int32_t s = FindSection(section);
    if (s < 0) return false;
    sections_.erase(sections_.begin() + s);
    sectionNames_.erase(sectionNames_.begin() + s);
    return true;
}

std::string CIniFile::SectionName(int32_t section) const { return ValidSection(section) ? sectionNames_[section] : ""; }

int32_t CIniFile::KeyCount(int32_t section) const
{
    return ValidSection(section) ? static_cast<int32_t>(sections_[section].keyNames.size()) : 0;
}

// KeyCount is 0 for an invalid section, so this one range check covers both indexes; GetValueAt
// and SetValueAt rely on the same.
std::string CIniFile::KeyName(int32_t section, int32_t key) const
{
    return key >= 0 && key < KeyCount(section) ? sections_[section].keyNames[key] : "";
}

std::string CIniFile::GetValueAt(int32_t section, int32_t key, const std::string& def) const
{
    return key >= 0 && key < KeyCount(section) ? sections_[section].values[key] : def;
}

void CIniFile::SetValueAt(int32_t section, int32_t key, const std::string& value)
{
    if (key >= 0 && key < KeyCount(section)) sections_[section].values[key] = value;
}

std::string CIniFile::HeaderCommentAt(int32_t index) const
{
    return index >= 0 && index < HeaderCommentCount() ? headerComments_[index] : "";
}

// Later comments move down by one, so a loop deleting several should run from the last index to
// the first.
bool CIniFile::DeleteHeaderComment(int32_t index)
{
    if (index < 0 || index >= HeaderCommentCount()) return false;
    headerComments_.erase(headerComments_.begin() + index);
    return true;
}

int32_t CIniFile::SectionCommentCount(int32_t section) const
{
    return ValidSection(section) ? static_cast<int32_t>(sections_[section].comments.size()) : 0;
}

bool CIniFile::AddSectionComment(int32_t section, const std::string& text)
{
    if (!ValidSection(section)) return false;
    sections_[section].comments.push_back(text);
    return true;
}

std::string CIniFile::SectionCommentAt(int32_t section, int32_t index) const
{
    return index >= 0 && index < SectionCommentCount(section) ? sections_[section].comments[index] : "";
}

bool CIniFile::DeleteSectionComment(int32_t section, int32_t index)
{
    if (index < 0 || index >= SectionCommentCount(section)) return false;
    sections_[section].comments.erase(sections_[section].comments.begin() + index);
    return true;
}

bool CIniFile::ClearSectionComments(int32_t section)
{
    if (!ValidSection(section)) return false;
    sections_[section].comments.clear();
    return true;
}
