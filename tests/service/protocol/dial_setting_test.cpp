#include "service/protocol/dial_setting.h"

#include <gtest/gtest.h>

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
