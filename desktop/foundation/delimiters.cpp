/*
 * Splits delimited texts and converts delimiters inside pieces to and from their escapes.
 * SplitByDelimiter cuts first and unescapes each piece afterwards, so a restored delimiter does
 * not cut again. CGeTokenString is a separate cursor that cuts at several characters and leaves
 * escapes as they are.
 */
#include "desktop/foundation/delimiters.h"

#include "service/foundation/string_utils.h"

namespace tambra {

namespace {

using quorvex::replace_all;

struct escape_pair {
    char c;
    const char* escape;
};
constexpr escape_pair kEscapes[] = {{'|', "##1"}, {';', "##2"}, {',', "##3"}, {':', "##4"}};

const char* escape_of(char c)
{
    for (const escape_pair& e : kEscapes) {
        if (e.c == c) return e.escape;
    }
    return nullptr;
}

// The byte length of the UTF-8 character a lead byte starts; 1 for ASCII and for stray bytes.
size_t utf8_length(unsigned char lead)
{
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The byte sequence that cuts the text; empty when the delimiter can never match.
std::string cutting_sequence(const std::string& delimiter)
{
    const auto lead = static_cast<unsigned char>(delimiter[0]);
    // Needs a delimiter that is not empty. Past ASCII only its first character counts: a lead byte
    // of 0xE3 takes 3 bytes, and whatever follows is ignored.
    if (lead < 0x80) return delimiter.size() == 1 ? delimiter : std::string();
    return delimiter.substr(0, utf8_length(lead));
}

}  // namespace

bool SplitByDelimiter(const std::string& text, const std::string& delimiter, std::vector<std::string>& out)
{
    // Cleared before text is read, so text must not be an element of out. With "|", "a##1b|c|"
    // gives "a|b", "c" and an empty piece.
    out.clear();
    if (text.empty() || delimiter.empty()) return false;
    const std::string cut = cutting_sequence(delimiter);
    const char unescape = delimiter[0];
    size_t start = 0;
    if (!cut.empty()) {
        for (size_t at = text.find(cut); at != std::string::npos; at = text.find(cut, start)) {
            out.push_back(UnescapeDelimiter(text.substr(start, at - start), unescape));
            start = at + cut.size();
        }
    }
    out.push_back(UnescapeDelimiter(text.substr(start), unescape));
    return true;
}

std::string UnescapeDelimiter(const std::string& piece, char c)
{
    const char* escape = escape_of(c);
    return escape ? replace_all(piece, escape, std::string(1, c)) : piece;
}

std::string EscapeDelimiter(const std::string& piece, char c)
{
    const char* escape = escape_of(c);
    return escape ? replace_all(piece, std::string(1, c), escape) : piece;
}

namespace Basis {

CGeTokenString::CGeTokenString(std::string text, std::set<char> delimiters)
    : text_(std::move(text)), delimiters_(std::move(delimiters))
{
}

std::string CGeTokenString::NextToken()
{
    const size_t begin = cursor_;
    while (cursor_ < text_.size() && delimiters_.count(text_[cursor_]) == 0) ++cursor_;
    // At the end of the text the cursor goes one past its size, and substr would throw on such a
    // start; the minimum makes further calls return empty tokens. For "a," the first call returns
    // "a" and AtEnd is then already true.
    const std::string token = text_.substr(std::min(begin, text_.size()), cursor_ - std::min(begin, text_.size()));
    ++cursor_;
    return token;
}

std::string CGeTokenString::Rest() const { return cursor_ < text_.size() ? text_.substr(cursor_) : std::string(); }

}  // namespace Basis
}  // namespace tambra
