// The number in a double-clicked text, as the number edit gets it.

#include "desktop/browsers_dialogs/chromeBrowser/PhoneNumber.h"

#include <gtest/gtest.h>

namespace {

TEST(PhoneNumber, MobilesLandlinesAndWhatIsNoNumber)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"13800138000", "13800138000"},      // a mobile as it stands
        {"8613800138000", "13800138000"},    // "86" in front of 13 characters goes
        {"861380013800", "861380013800"},    // 12 characters keep it
        {"+86-010-12345678", "01012345678"},  // country code and signs go
        {" 010-8888888 ", "0108888888"},
        {"4001234567", "4001234567"},
        {"95555", "95555"},
        {"1234", ""},                        // too short
        {"123456", ""},                      // 5 to 7 characters that no pattern takes
        {"12345678-9", "123456789"},         // 8 or more: the signs go
        {"12--345678", ""},                  // two signs in a row
        {"call 13800138000", ""},            // other characters
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(NormalizePhoneNumber(text).toStdString(), number) << text;
}

}  // namespace
