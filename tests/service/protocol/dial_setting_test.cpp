#include "service/protocol/dial_setting.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <set>

namespace {

quorvex::dial_setting filled()
{
    quorvex::dial_setting s;
    s.forbidden_numbers = {"110"};
    s.trunk_groups.append(Json::Value(Json::objectValue))["id"] = "7";
    s.current_group["id"] = "7";
    s.default_group["id"] = "0";
    s.corp_check_dialing = true;
    s.check_dialing_url = "http://127.0.0.1/check";
    return s;
}

TEST(DialSetting, StartsEmpty)
{
    const quorvex::dial_setting s;
    EXPECT_TRUE(s.forbidden_numbers.empty());
    EXPECT_TRUE(s.trunk_groups.isNull());
    EXPECT_TRUE(s.current_group.isNull());
    EXPECT_TRUE(s.default_group.isNull());
    EXPECT_FALSE(s.corp_check_dialing);
    EXPECT_TRUE(s.check_dialing_url.empty());
}

TEST(DialSetting, ResetForgetsTheGroupsAndNumbersButKeepsTheChoice)
{
    quorvex::dial_setting s = filled();
    s.reset();
    EXPECT_TRUE(s.forbidden_numbers.empty());
    EXPECT_TRUE(s.trunk_groups.empty());
    EXPECT_FALSE(s.corp_check_dialing);
    EXPECT_EQ(s.current_group["id"].asString(), "7");
    EXPECT_EQ(s.default_group["id"].asString(), "0");
    EXPECT_EQ(s.check_dialing_url, "http://127.0.0.1/check");
}

}  // namespace

namespace {

Json::Value parsed(const std::string& text)
{
    Json::Value value;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    return value;
}

TEST(DialSettingMerge, GroupsOfOneIdBecomeOneAndTheDefaultGroupTakesTheCallerNumbers)
{
    quorvex::dial_setting s;
    s.merge_trunk_page(parsed(R"({"trunkGroups":[{"id":"7","callerNumbers":"1001;1002"},{"id":"7","callerNumbers":"1002;1003"},)"
                              R"({"id":9,"dialingPercent":50}],"globalForbiddenNumber":"110;;120","corpCheckDialing":"1"})"),
                       "555");
    ASSERT_EQ(s.trunk_groups.size(), 2u);
    EXPECT_EQ(s.trunk_groups[0]["callerNumbers"].asString(), "1001;1002;1003");
    EXPECT_EQ(s.trunk_groups[0]["callerNumbersActive"].asString(), "1001;1002;1003");
    EXPECT_EQ(s.trunk_groups[1]["id"].asString(), "");             // a number is no id
    EXPECT_EQ(s.trunk_groups[1]["dialingPercent"].asString(), "1");  // nor a weight
    EXPECT_EQ(s.default_group["callerNumbers"].asString(), "555");
    EXPECT_EQ(s.forbidden_numbers, (std::set<std::string>{"110", "120"}));
    EXPECT_TRUE(s.corp_check_dialing);

    s.merge_trunk_page(Json::Value(), "555");  // no settings came: the default group alone
    ASSERT_EQ(s.trunk_groups.size(), 1u);
    EXPECT_EQ(s.trunk_groups[0]["id"].asString(), "0");
    EXPECT_EQ(s.trunk_groups[0]["callerNumbersActive"].asString(), "555");
}

TEST(DialSettingMerge, SelectionOfActiveCallerNumbers)
{
    const struct {
        const char* name;
        const char* selection;
        const char* active_a;
        const char* active_b;
        bool modified;
    } cases[] = {
        {"a selection naming no group: all active", R"([{"trunkGroupName":"X","callerNumbersActive":"1"}])", "1;2", "3", false},
        {"one group narrowed, the other off", R"([{"trunkGroupName":"A","callerNumbersActive":"2"}])", "2", "", false},
        {"foreign numbers only: all active again", R"([{"trunkGroupName":"A","callerNumbersActive":"9"}])", "1;2", "3", true},
        {"unreadable: all active", "not json", "1;2", "3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorvex::dial_setting s;
        s.merge_trunk_page(parsed(R"({"trunkGroups":[{"id":"1","trunkGroupName":"A","callerNumbers":"1;2"},)"
                                  R"({"id":"2","trunkGroupName":"B","callerNumbers":"3"}]})"),
                           "");
        bool modified = false;
        const Json::Value groups = s.set_caller_numbers_active(false, modified, c.selection);
        EXPECT_EQ(groups[0]["callerNumbersActive"].asString(), c.active_a);
        EXPECT_EQ(groups[1]["callerNumbersActive"].asString(), c.active_b);
        EXPECT_EQ(modified, c.modified);
    }
}

TEST(DialSettingMerge, NumberListUnion)
{
    using quorvex::dial_setting;
    EXPECT_EQ(dial_setting::merge_number_lists(Json::Value("b;a"), Json::Value("c;b"), ";"), "a;b;c");
    EXPECT_EQ(dial_setting::merge_number_lists(Json::Value("a;;b"), Json::Value(""), ";"), "a;b");
    EXPECT_EQ(dial_setting::merge_number_lists(Json::Value(), Json::Value("a"), ";"), "");
}

}  // namespace
