/*
 * Exercises how dial settings are merged from JSON pages, narrowed to a selection of active caller
 * numbers, and used to choose a trunk group. A page fills trunk_groups and default_group; the
 * choosing methods then put their result into current_group, which get_string reads back.
 * Selection by area code, by weight and by caller number is tried on small tables of groups. Tests
 * that need a known random choice replace the shared random_source and put it back afterwards.
 */
#include "service/protocol/dial_setting.h"
#include "service/foundation/json_text.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <set>

namespace {

// Gives every field a value other than its initial one, so that reset shows which fields it clears
// and which it leaves.
quorvex::dial_setting filled()
{
    quorvex::dial_setting s;
    s.forbidden_numbers = {"110"};
    // Appending to a null Json::Value turns it into an array and returns a reference to the new
    // element, which is then filled in place.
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
    // The flag goes back to false along with the lists, although the URL beside it survives.
    EXPECT_FALSE(s.corp_check_dialing);
    EXPECT_EQ(s.current_group["id"].asString(), "7");
    EXPECT_EQ(s.default_group["id"].asString(), "0");
    EXPECT_EQ(s.check_dialing_url, "http://127.0.0.1/check");
}

}  // namespace

namespace {

// The outcome of parse_json is ignored here, so callers must pass well-formed text for their
// expectations to mean anything.
Json::Value parsed(const std::string& text)
{
    Json::Value value;
    quorvex::parse_json(text, value);
    return value;
}

TEST(DialSettingMerge, GroupsOfOneIdBecomeOneAndTheDefaultGroupTakesTheCallerNumbers)
{
    quorvex::dial_setting s;
    // Two groups share id 7 and overlap in 1002, so they must fold into one group with 1002 listed
    // once. The third carries its id and percent as JSON numbers, which are not taken as text. The
    // doubled semicolon in the forbidden list must not yield an empty number.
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
    // A merge replaces the groups of the previous page rather than adding to them: two groups
    // shrink to one.
    ASSERT_EQ(s.trunk_groups.size(), 1u);
    EXPECT_EQ(s.trunk_groups[0]["id"].asString(), "0");
    EXPECT_EQ(s.trunk_groups[0]["callerNumbersActive"].asString(), "555");
}

TEST(DialSettingMerge, SelectionOfActiveCallerNumbers)
{
    // The table below keeps only a pointer into this string, so it must live as long as the cases.
    const std::string nested = std::string(5000, '[') + std::string(5000, ']');  // a stored selection from anyone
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
        {"nested thousands deep: all active", nested.c_str(), "1;2", "3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorvex::dial_setting s;
        s.merge_trunk_page(parsed(R"({"trunkGroups":[{"id":"1","trunkGroupName":"A","callerNumbers":"1;2"},)"
                                  R"({"id":"2","trunkGroupName":"B","callerNumbers":"3"}]})"),
                           "");
        bool modified = false;
        // modified becomes true only for the selection that names a real group but none of its
        // numbers: 9 is not in "1;2", so the choice is dropped and everything is active again.
        // Unknown groups and unreadable text give the same full lists but leave the flag false.
        const Json::Value groups = s.set_caller_numbers_active(false, modified, c.selection);
        EXPECT_EQ(groups[0]["callerNumbersActive"].asString(), c.active_a);
        EXPECT_EQ(groups[1]["callerNumbersActive"].asString(), c.active_b);
        EXPECT_EQ(modified, c.modified);
    }
}

TEST(DialSettingMerge, NumberListUnion)
{
    using quorvex::dial_setting;
    // The union comes out sorted and without duplicates or empty entries, whatever the order of
    // the inputs.
    EXPECT_EQ(dial_setting::merge_number_lists(Json::Value("b;a"), Json::Value("c;b"), ";"), "a;b;c");
    EXPECT_EQ(dial_setting::merge_number_lists(Json::Value("a;;b"), Json::Value(""), ";"), "a;b");
    // A null first list gives an empty result even when the second has numbers; it is not treated
    // like an empty string.
    EXPECT_EQ(dial_setting::merge_number_lists(Json::Value(), Json::Value("a"), ";"), "");
}

// A list of groups from "id,rule,active numbers,percent" rows.
quorvex::dial_setting groups(const std::vector<std::vector<std::string>>& rows)
{
    quorvex::dial_setting s;
    // Set explicitly so that no rows at all still give an empty array, not a null value.
    s.trunk_groups = Json::Value(Json::arrayValue);
    for (const auto& r : rows) {
        Json::Value g(Json::objectValue);
        g["id"] = r[0];
        g["calledphoneAreaCodeRegex"] = r[1];
        g["callerNumbers"] = r[2];
        g["callerNumbersActive"] = r[2];
        g["dialingPercent"] = r[3];
        s.trunk_groups.append(g);
    }
    // The id "0" lets a test recognise a fall back to the default group.
    s.default_group["id"] = "0";
    return s;
}

// Whatever a test stores here is the next random number, which makes a weighted choice computable
// by hand.
uint64_t fixed_roll = 0;
uint64_t fixed_source() { return fixed_roll; }

TEST(DialSettingChoice, AreaCodeRulesInPassOrder)
{
    struct area_case {
        const char* area;
        const char* chosen;  // "" when no group fits
    };
    // Exact beats an earlier expression; an expression matches the whole code; "*" comes last;
    // a rule that does not compile or is too long costs only its own pass.
    auto s = groups({{"1", "0\\d{2}", "a", "1"},
                     {"2", "010", "b", "1"},
                     {"3", "(", "c", "1"},
                     {"4", std::string(300, 'x'), "d", "1"},
                     {"5", "01", "e", "1"},
                     {"6", "*", "", "1"},
                     {"7", "*", "g", "1"}});
    // "010" also fits the expression of group 1, yet group 2 wins by equality. "0755" is not fully
    // covered by 0\d{2}, so it falls to "*", where group 6 loses to group 7 for having no active
    // numbers.
    for (const area_case c : {area_case{"010", "2"}, area_case{"021", "1"}, area_case{"01", "5"},
                              area_case{"0755", "7"}, area_case{"", "7"}}) {
        // Cleared for each case so that a group left from the previous one cannot pass as a fresh
        // choice.
        s.current_group = Json::Value();
        EXPECT_TRUE(s.do_area_code_match(c.area)) << c.area;
        EXPECT_EQ(s.get_string("id"), c.chosen) << c.area;
    }
    auto none = groups({{"1", "010", "a", "1"}});
    none.current_group["id"] = "kept";
    // A failed match must leave the current group alone.
    EXPECT_FALSE(none.do_area_code_match("021"));
    EXPECT_EQ(none.get_string("id"), "kept");
}

TEST(DialSettingChoice, WeightedChoice)
{
    // The result is an index, and an index equal to the list's size means that nothing could be
    // picked: 0 for no weights, 2 for two zero weights.
    EXPECT_EQ(quorvex::weighted_pick({}, 5), 0u);
    EXPECT_EQ(quorvex::weighted_pick({0, 0}, 5), 2u);
    // Weights 100 and 300 split the range into 0..99 and 100..399, so 99 is the last roll for the
    // first entry and 400 wraps round to 0.
    EXPECT_EQ(quorvex::weighted_pick({100, 300}, 99), 0u);
    EXPECT_EQ(quorvex::weighted_pick({100, 300}, 100), 1u);
    EXPECT_EQ(quorvex::weighted_pick({100, 300}, 400), 0u);  // modulo the sum
    EXPECT_EQ(quorvex::weighted_pick({UINT64_MAX / 4, UINT64_MAX / 4}, UINT64_MAX / 4), 1u);

    Json::Value g(Json::objectValue);
    // A weight is the percent times 100, so "0.5" counts as 50. Negative, non-numeric and NaN
    // texts weigh nothing, and huge values stop at 10^15, which leaves room to add up thousands of
    // weights in 64 bits.
    for (const auto& [percent, weight] : std::vector<std::pair<const char*, uint64_t>>{
             {"1", 100}, {"0.5", 50}, {"0", 0}, {"-2", 0}, {"x", 0}, {"", 0}, {"nan", 0}, {"1e300", 1000000000000000}}) {
        g["dialingPercent"] = percent;
        EXPECT_EQ(quorvex::group_weight(g), weight) << percent;
    }

    // random_source is shared by all settings, so it is restored on the last line. The checks in
    // between are EXPECT, not ASSERT, because a fatal one would return before that line.
    const auto saved_source = quorvex::dial_setting::random_source;
    quorvex::dial_setting::random_source = fixed_source;
    // Groups without active numbers get nothing while another has some; then all groups count.
    auto s = groups({{"1", "", "", "1"}, {"2", "", "b", "3"}});
    // Roll 0 would land on group 1 if its weight of 100 counted; only its lack of active numbers
    // moves the choice to group 2.
    fixed_roll = 0;
    s.do_rand();
    EXPECT_EQ(s.get_string("id"), "2");
    auto idle = groups({{"1", "", "", "1"}, {"2", "", "", "3"}});
    // With no active numbers anywhere the weights are 100 and 300, and 150 lies past the first
    // 100.
    fixed_roll = 150;
    idle.do_rand();
    EXPECT_EQ(idle.get_string("id"), "2");
    auto empty = groups({});
    empty.current_group["id"] = "kept";
    // Having nothing to choose from still reports success and keeps the current group.
    EXPECT_TRUE(empty.do_rand());
    EXPECT_EQ(empty.get_string("id"), "kept");
    auto weightless = groups({{"1", "", "a", "0"}});
    EXPECT_TRUE(weightless.do_rand());

    // By caller number: among the owners only; a number no group owns gives the default group.
    auto owners = groups({{"1", "", "a;b", "1"}, {"2", "", "b;c", "1"}});
    // "b" belongs to both groups, each weighing 100, so roll 150 selects the second.
    fixed_roll = 150;
    EXPECT_TRUE(owners.set_trunk_by_number("b"));
    EXPECT_EQ(owners.get_string("id"), "2");
    // The answer is false, yet the state changes: the default group becomes current and carries
    // the asked number as its active one.
    EXPECT_FALSE(owners.set_trunk_by_number("z"));
    EXPECT_EQ(owners.get_string("id"), "0");
    EXPECT_EQ(owners.get_string("callerNumbersActive"), "z");
    owners.current_group["id"] = "kept";
    // An empty number, unlike an unknown one, does not switch to the default group.
    EXPECT_FALSE(owners.set_trunk_by_number(""));
    EXPECT_EQ(owners.get_string("id"), "kept");
    quorvex::dial_setting::random_source = saved_source;
}

TEST(DialSettingChoice, CallerNumberAndPortTexts)
{
    EXPECT_EQ(quorvex::dial_setting::random_number(false, ""), "");
    const std::string picked = quorvex::dial_setting::random_number(true, "a;b;c");
    // The source is the normal one here, so any member of the list is acceptable.
    EXPECT_TRUE(picked == "a" || picked == "b" || picked == "c");
    EXPECT_EQ(quorvex::port_from_text(""), 0);
    EXPECT_EQ(quorvex::port_from_text("5060"), 5060);
    // Values above 65535 wrap modulo 65536 instead of being refused: 70000 becomes 4464.
    EXPECT_EQ(quorvex::port_from_text("70000"), static_cast<uint16_t>(70000));
    EXPECT_EQ(quorvex::port_from_text("x"), 0);
}

}  // namespace
