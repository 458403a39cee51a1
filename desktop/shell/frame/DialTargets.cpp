/*
 * Turns a dial text into a target, a kind and extra data, and converts customer numbers to their
 * masked and page forms. AnalyzeCallTarget cuts off the extra data first, then goes by a prefix,
 * and only without one by the shape of the text. EncodeNumberForPage and DecodeHiddenNumber share
 * the exchange and letter tables, so a change to either table affects both directions. Masking
 * cannot be undone.
 */
#include "desktop/shell/frame/DialTargets.h"

#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Utilities.h"
#include "desktop/shell/frame/CMainFrame.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>
#include <regex>

namespace {

const std::regex kEmail(R"(^([A-Za-z0-9_-])+@([A-Za-z0-9_-])+[\.]([A-Za-z0-9\._-])+$)");
const std::regex kDigits("^([0-9]+)$");
const std::regex kPhone("^([Tt]([0-9]+):)?([0-9]+)$");

struct Prefix {
    const char* word;
    short kind;
};
constexpr std::array<Prefix, 5> kPrefixes = {{{"AgentAccount", kTargetAgent},
                                              {"AgentExtNum", kTargetExtension},
                                              {"AgentDepart", kTargetDepartment},
                                              {"AgentDepartEx", kTargetDepartment},
                                              {"PhoneNum", kTargetPhone}}};

// The page form: two exchanges among the first six places, then each digit as its letter. The
// business pages hold the same two tables.
constexpr std::array<std::pair<size_t, size_t>, 2> kExchanges = {{{0, 3}, {1, 5}}};
// A digit is the index of its letter. The letters must stay distinct and contain no digit, since
// decoding tells noise from content by that alone.
constexpr char kLetters[] = "qwhzkbmxrt";

// True for an empty string too, so callers that care test for that themselves.
bool digits_only(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void exchange(std::string& s)
{
    for (const auto& [a, b] : kExchanges)
        if (b < s.size()) std::swap(s[a], s[b]);
}

}  // namespace

bool IsEmailTarget(const std::string& text) { return std::regex_match(text, kEmail); }

bool IsExtensionTarget(const std::string& text)
{
    return !text.empty() && text.back() == '#' && std::regex_match(text.substr(0, text.size() - 1), kDigits);
}

bool IsPhoneTarget(const std::string& text) { return std::regex_match(text, kPhone); }

void AnalyzeCallTarget(const std::string& input, DialTarget& result, bool hide_numbers)
{
    if (input.empty()) return;
    DialTarget r{input, kTargetUnknown, ""};
    // The bar is handled before the colon, so a colon inside the extra data is not mistaken for a
    // prefix. "PhoneNum:123|x" gives target "123", kind 5 and extra "x".
    if (const size_t bar = input.find('|'); bar != std::string::npos) {
        r.target = input.substr(0, bar);
        r.extra = input.substr(bar + 1);
    }
    if (const size_t colon = r.target.find(':'); colon != std::string::npos) {
        const std::string prefix = r.target.substr(0, colon);
        r.target = r.target.substr(colon + 1);
        // The whole word must match, case included. An unknown prefix is still removed from the
        // target, and the kind stays unknown.
        for (const Prefix& p : kPrefixes)
            if (prefix == p.word) r.kind = p.kind;
    } else if (!r.target.empty() && r.target.back() == '#') {
        if (IsExtensionTarget(r.target)) r.kind = kTargetExtension;
    } else if (IsEmailTarget(r.target)) {
        r.kind = kTargetAgent;
    } else if (IsPhoneTarget(r.target)) {
        r.kind = kTargetPhone;
    }
    result = r;
    WriteGuiLog("CMainFrame::AnalyzeCallTarget " +
                (hide_numbers ? std::string("******")
                              : r.target + ", " + std::to_string(r.kind) + ", " + r.extra + ", " + input));
}

std::string MaskPhoneNumber(const std::string& n, bool hide_numbers)
{
    if (!hide_numbers || n.empty() || !digits_only(n)) return n;
    const size_t len = n.size();
    const std::string stars = "****";
    if (len == 7) return stars + n.substr(4);
    if (len == 8) return stars + n.substr(4);
    // Must come before the general test for a leading 0, which keeps four digits: "01012345678"
    // becomes "010****5678", but "05711234567" becomes "0571****567". Lengths without a branch,
    // such as 9 or 10, come back unmasked.
    if (len == 11 && (n[0] == '1' || n.rfind("01", 0) == 0 || n.rfind("02", 0) == 0))
        return n.substr(0, 3) + stars + n.substr(7);
    if (len == 11 && n[0] == '0') return n.substr(0, 4) + stars + n.substr(8);
    if (len == 12) return n.substr(0, 4) + stars + n.substr(8);
    if (len >= 13) return n.substr(0, len - 4) + stars;
    return n;
}

std::string EncodeNumberForPage(const std::string& number, bool hide_numbers)
{
    if (!hide_numbers || !digits_only(number)) return number;
    std::string s = number;
    exchange(s);
    for (char& c : s) c = kLetters[c - '0'];
    QRandomGenerator& random = *QRandomGenerator::global();
    const size_t r1 = random.bounded(9);
    // The noise digit equals its drawn place, 0 to 8; a text too short for that place takes it at
    // 2 or at its end.
    s.insert(r1 < s.size() ? r1 : std::min<size_t>(2, s.size()), 1, static_cast<char>('0' + r1));
    s.insert(std::min<size_t>(5, s.size()), 1, static_cast<char>('0' + random.bounded(9)));
    const size_t r3 = random.bounded(16);
    // The two insertions above leave at least two characters, so size() - 2 cannot wrap even for
    // an empty number.
    s.insert(r3 < s.size() ? r3 : s.size() - 2, std::to_string(r3));
    return "~" + s;
}

std::string DecodeHiddenNumber(const std::string& text, bool hide_numbers)
{
    if (!hide_numbers || text.empty() || text[0] != '~') return text;
    std::string s;
    // strchr also finds the terminating null, so a null character has to be ruled out separately.
    // Noise digits are not in the table and drop out here.
    for (char c : text.substr(1))
        if (const char* at = std::strchr(kLetters, c); c != '\0' && at != nullptr) s += static_cast<char>('0' + (at - kLetters));
    // The exchanges are their own inverse when undone in reverse order.
    for (auto it = kExchanges.rbegin(); it != kExchanges.rend(); ++it)
        if (it->second < s.size()) std::swap(s[it->first], s[it->second]);
    return s;
}

std::string EncodeForUrlIfSet(const std::string& text)
{
    if (CEnvironment::GetInstance().UrlEncode == 0) return text;
    return CMainFrame::UrlEncode(text);
}
