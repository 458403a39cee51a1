/*
 * Splits and rewrites texts, and classifies and masks dialled numbers. split_caret_record builds
 * on split_string, is_mobile_number judges what number_after_trunk leaves, and mask_phone_number
 * touches only what is_numeric accepts. The functions share no state; results come back by value
 * or through reference parameters.
 */
#include "service/foundation/string_utils.h"

#include <climits>
#include <cstdlib>

namespace quorvex {
namespace {

const char* const kCaretDelimiter = "%^#";
const char* const kMask = "****";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// atoi's reading, held within the range of int.
int to_int(const std::string& text)
{
    // Reads leading digits and stops at the first other character: "12ab" gives 12, "ab" gives 0.
    // strtol itself stops at the limits of long.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

// Splits at the whole delimiter text: a piece may hold some of its characters (a callee "trunk^number").
std::vector<std::string> split_string(const std::string& text, const std::string& delimiter)
{
    // An empty delimiter is found at every position without moving start on, so the loop below
    // would not end.
    if (delimiter.empty()) return {text};
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t found = text.find(delimiter); found != std::string::npos; found = text.find(delimiter, start)) {
        pieces.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    // The text after the last delimiter is a piece even when empty: "a," split at "," gives "a"
    // and "".
    pieces.push_back(start < text.size() ? text.substr(start) : "");
    return pieces;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty()) return text;
    // The search resumes behind the inserted text, so replacing "a" by "aa" ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void split_caret_record(const std::string& text, std::string& first, std::string& second, std::string& third,
                        int& fourth)
{
    // "a%^#b%^#c%^#7" gives a, b, c and 7; "a%^#b" leaves the third empty and the fourth -1.
    // Pieces after the fourth are ignored.
    const std::vector<std::string> pieces = split_string(text, kCaretDelimiter);
    auto piece = [&](size_t i) { return i < pieces.size() ? pieces[i] : std::string(); };
    first = piece(0);
    second = piece(1);
    third = piece(2);
    // Only an absent or empty piece gives -1; one that does not start with a number reads as 0.
    fourth = piece(3).empty() ? -1 : to_int(piece(3));
}

bool is_safe_path_component(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // As unsigned, the bytes of UTF-8 letters lie above 0x7F and pass; as signed chars they could
    // be negative and fail the test against 0x20.
    for (const unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

bool is_digits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

bool is_numeric(const std::string& text)
{
    if (text.empty()) return false;
    const std::string rest = text.substr(text[0] == '-' ? 1 : 0);
    if (rest == ".") return false;
    int dots = 0;
    for (char c : rest) {
        // Dots are counted but commas are not: "1,234.5" passes and "1.2.3" fails.
        if (c == '.')
            ++dots;
        else if (c != ',' && !is_digit(c))
            return false;
    }
    return dots <= 1;
}

std::string number_after_trunk(const std::string& number)
{
    // Only the first colon separates: "9:8:123" leaves "8:123".
    const size_t colon = number.find(':');
    return colon == std::string::npos ? number : number.substr(colon + 1);
}

bool is_mobile_number(const std::string& text)
{
    if (text.empty() || text.find('@') != std::string::npos) return false;
    const std::string number = number_after_trunk(text);
    // The size test comes first, so number[0] is not read from an empty text such as the rest of
    // "9:". Only length and leading characters are compared, not whether the others are digits.
    return (number.size() == 11 && number[0] == '1') || (number.size() == 12 && starts_with(number, "01"));
}

std::string mask_phone_number(const std::string& text, bool enabled)
{
    if (!enabled || !is_numeric(text)) return text;
    const size_t length = text.size();
    switch (length) {
    case 7:
    case 8:
        // "1234567" becomes "****4567"; with 8 characters the first four are hidden.
        return kMask + text.substr(length - 4);
    case 11:
        // Must come before the general test for a leading 0, which would also catch "01" and "02".
        // "12345678901" becomes "123****8901".
        if (text[0] == '1' || starts_with(text, "01") || starts_with(text, "02"))
            return text.substr(0, 3) + kMask + text.substr(7);
        // Other numbers with a leading 0 keep four characters in front: "03112345678" becomes
        // "0311****678".
        if (text[0] == '0') return text.substr(0, 4) + kMask + text.substr(8);
        return text;
    case 12:
        // Hides the middle four of twelve: "012345678901" becomes "0123****8901".
        return text.substr(0, 4) + kMask + text.substr(8);
    default:
        return text;
    }
}

}  // namespace quorvex
