/*
 * Tests the history lists and message settings that are kept in an INI file. The fixture points
 * the object at a file in a temporary folder, and each test writes through it and then reads back,
 * either through the same object or through CIniFile to see the raw keys.
 */
#include "desktop/foundation/ConfigFile.h"

#include "desktop/foundation/IniFile.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

namespace {

class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override { file_.path = dir_.path() + "/" + kHistoryFileName; }

    test_support::temp_dir dir_;
    CConfigFile file_;
};

TEST_F(HistoryFile, ListsSaveEveryKeyAndLoadWithoutGaps)
{
    file_.loginNameHistory = {"anna", "bo", "chen"};
    file_.SaveLoginNameHistory();
    CIniFile ini(file_.path);
    ASSERT_TRUE(ini.ReadFile());
    // Three names still write ten keys, the unused ones empty; key 4 therefore gives "" and not
    // the fallback.
    EXPECT_EQ(ini.KeyCount("LoginNameHistory"), 10);
    EXPECT_EQ(ini.GetValue("LoginNameHistory", "3"), "chen");
    EXPECT_EQ(ini.GetValue("LoginNameHistory", "4", "<missing>"), "");
    file_.LoadLoginNameHistory();
    EXPECT_EQ(file_.loginNameHistory, (std::vector<std::string>{"anna", "bo", "chen"}));

    // Empty values and the absent key 4 are skipped on loading, so keys 2 and 5 become the first
    // two entries.
    test_support::write_file(file_.path, "[CompanyHistory]\n1=\n2=north\n3=\n5=south\n");
    file_.LoadCompanyHistory();
    EXPECT_EQ(file_.companyHistory, (std::vector<std::string>{"north", "south"}));

    file_.phoneNumHistory.clear();
    for (int i = 1; i <= 12; ++i) file_.phoneNumHistory.push_back("1380000000" + std::to_string(i));
    file_.SavePhoneNumHistory();
    file_.LoadPhoneNumHistory();
    // Twelve numbers were saved, and ten come back.
    EXPECT_EQ(file_.phoneNumHistory.size(), 10u);
    EXPECT_EQ(file_.companyHistory.size(), 2u);  // other sections survive a save
}

TEST_F(HistoryFile, MessageChoiceAndLongValues)
{
    // Without a file the message is shown and its id is 0.
    EXPECT_TRUE(file_.GetMessageShow());
    EXPECT_EQ(file_.GetMessageId(), 0);
    file_.SetMessageShow(0);
    file_.SetMessageId(77);
    EXPECT_FALSE(file_.GetMessageShow());
    EXPECT_EQ(file_.GetMessageId(), 77);
    file_.WriteString("LocalRecordSettings", "Path", std::string(300, 'p'));
    EXPECT_EQ(file_.GetString("LocalRecordSettings", "Path", "").size(), CConfigFile::kMaxValueBytes);
    EXPECT_EQ(file_.GetInt("Message", "Missing", -5), -5);
}

}  // namespace
