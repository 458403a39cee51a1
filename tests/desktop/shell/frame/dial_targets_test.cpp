// Dial targets as pages and the number edit give them, and a hidden customer number's two forms.

#include "desktop/shell/frame/DialTargets.h"

#include <gtest/gtest.h>

// Each row is analysed into a fresh DialTarget, so no field can carry over from the row before. A
// known prefix fixes the kind and is cut off; without one the shape of the text decides, so
// "8001#" is an extension while "a8001#" is unknown.
TEST(dial_targets, KindsOfTarget)
{
    struct Case {
        const char* input;
        const char* target;
        short kind;
        // What follows the first bar; later bars stay in it, as in "order=1|x".
        const char* extra;
    };
    const Case cases[] = {
        {"PhoneNum:", "", kTargetPhone, ""},
        {"AgentDepartEx:After sales", "After sales", kTargetDepartment, ""},
        {"AgentDepart:g1", "g1", kTargetDepartment, ""},
        {"AgentAccount:7002@corp.example", "7002@corp.example", kTargetAgent, ""},
        {"AgentExtNum:8001", "8001", kTargetExtension, ""},
        {"Other:8001", "8001", kTargetUnknown, ""},
        {"T12:13900001111", "13900001111", kTargetUnknown, ""},  // only the tool-bar dial takes trunks
        {"8001#", "8001#", kTargetExtension, ""},
        {"a8001#", "a8001#", kTargetUnknown, ""},
        {"7002@corp.example", "7002@corp.example", kTargetAgent, ""},
        {"13900001111|order=1|x", "13900001111", kTargetPhone, "order=1|x"},
        {"not a number", "not a number", kTargetUnknown, ""},
    };
    for (const Case& c : cases) {
        DialTarget t;
        AnalyzeCallTarget(c.input, t, false);
        EXPECT_EQ(t.target, c.target) << c.input;
        EXPECT_EQ(t.kind, c.kind) << c.input;
        EXPECT_EQ(t.extra, c.extra) << c.input;
    }
    // An empty input leaves the target as it was, so a caller that reuses one still holds the
    // former target.
    DialTarget kept{"before", 0, "x"};
    AnalyzeCallTarget("", kept, false);
    EXPECT_EQ(kept.target, "before");
    EXPECT_EQ(kept.kind, 0);
    EXPECT_EQ(kept.extra, "x");
}

// The mask keeps the length of the number. "13900001111" shows 3 digits before the stars and 4
// after, "07551234567" its 4-digit area code and the last 3. Ten digits, or eleven starting with
// 2, fit no pattern and come back unchanged.
TEST(dial_targets, MaskedNumbers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1234567", "****567"},          {"12345678", "****5678"},        {"13900001111", "139****1111"},
        {"01087654321", "010****4321"},  {"02187654321", "021****4321"},  {"07551234567", "0755****567"},
        {"075512345678", "0755****5678"}, {"0086139000011", "008613900****"}, {"1234567890", "1234567890"},
        {"23900001111", "23900001111"},  {"139-0000-1111", "139-0000-1111"}, {"", ""},
    };
    for (const auto& [number, masked] : cases) EXPECT_EQ(MaskPhoneNumber(number, true), masked) << number;
    EXPECT_EQ(MaskPhoneNumber("13900001111", false), "13900001111");
}

// Encoding and decoding are checked as a pair, the empty number included, since the page form has
// no fixed text to compare with.
TEST(dial_targets, PageFormDecodesToTheNumber)
{
    for (const char* number : {"13900001111", "1234", "7", "075512345678", ""}) {
        const std::string page = EncodeNumberForPage(number, true);
        ASSERT_EQ(page[0], '~') << number;
        EXPECT_EQ(DecodeHiddenNumber(page, true), number) << page;
    }
    // Two encodings of one number may happen to be equal, so up to 20 pairs are tried and the
    // first that differs ends the loop.
    bool differ = false;
    for (int i = 0; i < 20 && !differ; ++i)
        differ = EncodeNumberForPage("13900001111", true) != EncodeNumberForPage("13900001111", true);
    EXPECT_TRUE(differ);
    // A text with a space in it gets no page form, even while numbers are hidden.
    EXPECT_EQ(EncodeNumberForPage("139 0000", true), "139 0000");
    EXPECT_EQ(EncodeNumberForPage("13900001111", false), "13900001111");
    // Only a page form while numbers are hidden is decoded; a plain number is dialled as it is.
    EXPECT_EQ(DecodeHiddenNumber("~qwhz", false), "~qwhz");
    EXPECT_EQ(DecodeHiddenNumber("13900001111", true), "13900001111");
}
