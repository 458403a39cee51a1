/*
 * Finds a phone number in a text and strips it to digits. The trimmed text may hold digits, plus
 * and minus signs and nothing else; the longest match among the number patterns is then taken.
 * When no pattern fits, a text of enough characters without doubled signs is taken whole. Both
 * ways end in the same step that removes the country code and the signs.
 */
#include "desktop/browsers_dialogs/chromeBrowser/PhoneNumber.h"

#include <QRegularExpression>

#include <array>

namespace {

// The first limit is for the trimmed text as a whole and lets five-digit service numbers through;
// the second is for a text that fits no pattern. Both count signs as well as digits.
constexpr int kMinChars = 5, kMinPlainDigits = 8;

// Mainland numbers: landlines with and without area codes and country code, mobiles, 800/400 and
// five-digit service numbers; each anchored at the start only.
const std::array<const char*, 24> kPatterns = {
    "^[0][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[0][2-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[1][3-8][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[0][1][3-8][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[0][1-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[0][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[0][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^\\+[8][6][1][3-8][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^\\+[8][6][-][1-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][-][1-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][1-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^\\+[8][6][-][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][-][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][-][2-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^\\+[8][6][-][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][-][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][-][2-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][6][2-9][0-9][0-9][-][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[8][0][0][-][0-9][0-9][0-9][-][0-9][0-9][0-9][0-9]",
    "^[8][0][0][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[4][0][0][-][0-9][0-9][0-9][-][0-9][0-9][0-9][0-9]",
    "^[4][0][0][0-9][0-9][0-9][0-9][0-9][0-9][0-9]",
    "^[9][0-9][0-9][0-9][0-9]",
};

// A bare 86 counts as the country code just when the text is longer than 12 characters, since a
// shorter number may begin with these digits itself. So 8613812345678, with 13 characters, becomes
// 13812345678, while 86123456 stays as it is.
QString without_prefix_and_signs(QString number)
{
    if (number.startsWith("+86")) number.remove(0, 3);
    else if (number.startsWith("86") && number.size() > 12) number.remove(0, 2);
    // The signs go last, because the test for "+86" needs the plus and the length test above
    // counts the hyphens.
    number.remove('-');
    number.remove('+');
    return number;
}

}  // namespace

QString NormalizePhoneNumber(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression kSigns("^[\\+0-9\\-]+$");
    if (t.size() < kMinChars || !kSigns.match(t).hasMatch()) return {};
    QString candidate;
    for (const char* pattern : kPatterns) {
        // The patterns have no end anchor, so several can match one text and what follows a match
        // is dropped. The longest wins: 075512345678 fits the first pattern with 11 digits and the
        // second with 12, and all 12 are kept. On a tie the earlier pattern stays.
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(t);
        if (m.hasMatch() && m.capturedLength(0) > candidate.size()) candidate = m.captured(0);
    }
    if (!candidate.isEmpty()) return without_prefix_and_signs(candidate);
    // From here on no pattern has matched. Two signs side by side rule the text out.
    for (const char* twice : {"--", "++", "-+", "+-"})
        if (t.contains(twice)) return {};
    // A text such as 12345 passes the first length test but is too short here and gives an empty
    // result.
    return t.size() >= kMinPlainDigits ? without_prefix_and_signs(t) : QString();
}
