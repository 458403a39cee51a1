/*
 * Pins down the text helpers with tables of input and expected output: splitting, replacing,
 * reading four-part records, classifying numbers and masking them. Each test walks its table in
 * one loop and mostly prints the input on failure, so a new edge case needs only a new row.
 */
#include "service/foundation/string_utils.h"

#include <gtest/gtest.h>

using namespace quorvex;
using pieces = std::vector<std::string>;

TEST(SplitString, OnePieceMoreThanDelimiters)
{
    // An empty delimiter cuts nothing and returns the text whole. In "50%%^##x" the delimiter
    // matches from the second '%', so the first '%' stays with "50" and the second '#' opens the
    // next piece.
    const struct {
        const char* text;
        const char* delimiter;
        pieces expected;
    } cases[] = {
        {"a;;b", ";", {"a", "", "b"}},
        {"a;", ";", {"a", ""}},
        {"", ";", {""}},
        {"abc", ";", {"abc"}},
        {"x%^#y%^#z", "%^#", {"x", "y", "z"}},
        {"1.2.3.4//5", "//", {"1.2.3.4", "5"}},
        // Only the whole delimiter cuts: pieces may hold its characters.
        {"a^b", "%^#", {"a^b"}},
        {"caller%^#trunk1^4008001234%^#p%^#0", "%^#", {"caller", "trunk1^4008001234", "p", "0"}},
        {"50%%^##x", "%^#", {"50%", "#x"}},
        {"1/2//3", "//", {"1/2", "3"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_string(c.text, c.delimiter), c.expected) << c.text;
}

// A replacement is never searched again, so a "to" holding "from" cannot loop.
TEST(ReplaceAll, EveryOccurrenceOnceAndNothingForAnEmptyFrom)
{
    // With "aaa" and "a" to "aa", each of the three original letters is replaced once, which gives
    // six.
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    } cases[] = {
        {"1,2，3", ",", "|", "1|2，3"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"a b  c", " ", "&nbsp;", "a&nbsp;b&nbsp;&nbsp;c"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_all(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(SplitCaretRecord, MissingPiecesAreEmptyAndTheNumberMinusOne)
{
    const struct {
        const char* text;
        const char* first;
        const char* second;
        const char* third;
        int fourth;
    } cases[] = {
        {"one%^#two", "one", "two", "", -1},
        {"a%^#b%^#c%^#12", "a", "b", "c", 12},
        {"a%^#b%^#c%^#", "a", "b", "c", -1},
        {"a%^#b%^#c%^#x", "a", "b", "c", 0},
        // Pieces holding the delimiter's characters come through whole.
        {"13%8#0%^#trunk^400#8%1%^#p^d%^#3", "13%8#0", "trunk^400#8%1", "p^d", 3},
    };
    for (const auto& c : cases) {
        std::string first, second, third;
        // No row expects 99, so the function has to write the number itself: -1 when the piece is
        // missing or empty, 0 when it is not a number.
        int fourth = 99;
        split_caret_record(c.text, first, second, third, fourth);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(third, c.third);
        EXPECT_EQ(fourth, c.fourth) << c.text;
    }
}

TEST(NumberChecks, DigitsNumericAndMobile)
{
    // The three checks are independent. A mobile number may carry a leading 0 or "sip:", but a
    // host after it is refused. The numeric check lets signs and commas through without a digit,
    // yet refuses a lone point or a second one.
    const struct {
        const char* text;
        bool digits;
        bool numeric;
        bool mobile;
    } cases[] = {
        {"", false, false, false},
        {"13912345678", true, true, true},
        {"1ab45678901", false, false, true},  // only the length and the first character count
        {"013912345678", true, true, true},
        {"sip:13912345678", false, false, true},
        {"13912345678@host", false, false, false},
        {"-12.5", false, true, false},
        {"1,000.25", false, true, false},
        {"-", false, true, false},
        {",,", false, true, false},
        {".", false, false, false},
        {"1.2.3", false, false, false},
        {"12 34", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_digits(c.text), c.digits) << c.text;
        EXPECT_EQ(is_numeric(c.text), c.numeric) << c.text;
        EXPECT_EQ(is_mobile_number(c.text), c.mobile) << c.text;
    }
}

TEST(MaskPhoneNumber, ByLengthAndPrefix)
{
    // Seven or eight digits keep the last four. Eleven digits starting with 1, 010 or 021 keep
    // three in front and four behind; the 0571 number keeps four in front and only three behind.
    // Other lengths, prefixes or a letter leave the text as it is.
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"1234567", "****4567"},
        {"12345678", "****5678"},
        {"13912345678", "139****5678"},
        {"01012345678", "010****5678"},
        {"02112345678", "021****5678"},
        {"05712345678", "0571****678"},
        {"91234567890", "91234567890"},
        {"075512345678", "0755****5678"},
        {"123456", "123456"},
        {"1391234567a", "1391234567a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mask_phone_number(c.text, true), c.masked) << c.text;
    EXPECT_EQ(mask_phone_number("13912345678", false), "13912345678");
}
