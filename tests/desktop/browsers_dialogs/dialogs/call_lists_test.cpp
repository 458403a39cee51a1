// The lists the call dialogs read and write, as tables of the texts that arrive and what comes of them.

#include "desktop/browsers_dialogs/dialogs/FreeAgentList.h"
#include "desktop/browsers_dialogs/dialogs/IvrParams.h"
#include "desktop/browsers_dialogs/dialogs/PhoneNumHistory.h"
#include "desktop/browsers_dialogs/dialogs/ServerMessagePolicy.h"
#include "desktop/browsers_dialogs/dialogs/SmsRequest.h"
#include "desktop/browsers_dialogs/dialogs/SpeechResult.h"
#include "desktop/browsers_dialogs/dialogs/TrunkChoice.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

using namespace call_dialogs;

namespace {

// "group: agent agent; group: ..." of the parsed list.
std::string shape(const std::vector<FreeAgentGroup>& groups)
{
    // An empty result means the parser gave no groups at all, while a group without agents still
    // prints as "Sales:", so the two outcomes stay distinct in the expected texts.
    std::string out;
    for (const FreeAgentGroup& g : groups) {
        // The separator goes in front of each group but the first, which is the one that finds the
        // text still empty.
        out += (out.empty() ? "" : "; ") + g.name + ":";
        for (const std::string& a : g.agents) out += " " + a;
    }
    return out;
}

}  // namespace

// Each row parses one raw list and compares its printed shape, so the order of groups and of
// agents is checked along with their texts.
TEST(FreeAgentList, GroupsAndAgents)
{
    const struct {
        const char* list;
        const char* groups;
    } rows[] = {
        // Entries of one group are merged under its first, with or without a leading empty entry.
        {"|Sales,1001(Li),1002(Wang)|Sales,1003(Zhao)", "Sales: 1001(Li) 1002(Wang) 1003(Zhao)"},
        {"Sales,1001(Li),1002(Wang)|Sales,1003(Zhao)", "Sales: 1001(Li) 1002(Wang) 1003(Zhao)"},
        {"Sales,1001|Desk,2001,2002|Sales,1003", "Sales: 1001 1003; Desk: 2001 2002"},
        // Fewer than three fields: nothing to show; empty agent fields count but show nothing.
        {"|Sales,1001", ""},
        {"Sales,,", "Sales:"},
        {"Sales,1001,", "Sales: 1001"},
        // Blanks around fields, escapes of "|" and ",", and names that hold "$" or "#".
        {" Sales , 1001(Li) ,1002", "Sales: 1001(Li) 1002"},
        {"A##1B,1(x##3y),2", "A|B: 1(x,y) 2"},
        {"$Sales#,1001($Li#),1002|$Sales#,1003", "$Sales#: 1001($Li#) 1002 1003"},
        {"ServiceDesk/8001,1001,1002", "ServiceDesk/8001: 1001 1002"},
        {"", ""},
        {"||", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.list);
        EXPECT_EQ(shape(ParseFreeAgentList(r.list)), r.groups);
    }
}

TEST(FreeAgentList, ListOfTheControlsEvent)
{
    // The event's fields are split by "::" and the list is the fourth: after "1", "Sales" and
    // "Sales desk" comes "Sales,1001,1002|Desk,2001,2002".
    EXPECT_EQ(FreeAgentListOfEvent("1::Sales::Sales desk::Sales,1001,1002|Desk,2001,2002"), "Sales,1001,1002|Desk,2001,2002");
    // The fourth field is there but empty, so the result is an empty list and not the whole event
    // text.
    EXPECT_EQ(FreeAgentListOfEvent("0::Sales::nick::"), "");
    // Text with too few "::" fields to hold a list comes back unchanged, whether it has no
    // separator, as here, or one, as in the next check.
    EXPECT_EQ(FreeAgentListOfEvent("Sales,1001,1002"), "Sales,1001,1002");
    EXPECT_EQ(FreeAgentListOfEvent("1::Sales"), "1::Sales");
}

TEST(FreeAgentList, ItemTexts)
{
    // An entry splits into the text to dial and the name in parentheses. With no name, an empty
    // one, or parentheses in the wrong order, the shown text falls back on the dial text. Shown
    // texts keep at most eight characters before "...", counted as characters and not bytes: the
    // eight Chinese characters take 24 bytes in UTF-8 and still pass whole.
    const struct {
        const char* entry;
        const char* dial;
        const char* shown;
    } rows[] = {
        {"1002(Wang)", "1002", "Wang"},
        {"1001", "1001", "1001"},
        {"1001()", "1001", "1001"},
        {"1001(Li (day))", "1001", "Li (day)"},
        {"1001)x(", "1001)x(", "1001)x("},
        {"ServiceDesk", "ServiceDesk", "ServiceD..."},
        {"1001(客服部门第一小组)", "1001", "客服部门第一小组"},
        {"1001(客服部门第一小组甲)", "1001", "客服部门第一小组..."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.entry);
        // Splitting and shortening are separate steps, so only the shown text is cut:
        // "ServiceDesk" appears as "ServiceD..." but is still dialled in full.
        const ItemTexts texts = SplitItemText(r.entry);
        EXPECT_EQ(texts.dial, r.dial);
        EXPECT_EQ(ShortenShown(texts.shown), r.shown);
    }
}

TEST(FreeAgentList, GroupDialTarget)
{
    // The header shows only the part before the slash, so dialling has to find the full name again
    // in the list of groups, as the next checks do.
    EXPECT_EQ(GroupHeaderText("ServiceDesk/8001"), "ServiceDesk");
    EXPECT_EQ(GroupDialTarget("ServiceDesk", {"Sales", "ServiceDesk/8001"}), "8001");
    // A group name without a slash has no number of its own, and the name itself is dialled.
    EXPECT_EQ(GroupDialTarget("Sales", {"Sales", "ServiceDesk/8001"}), "Sales");
    // A longer name that only contains the header is not this group.
    EXPECT_EQ(GroupDialTarget("Desk", {"Desk2/9", "Desk/7"}), "7");
}

TEST(IvrParams, Lists)
{
    // The first "#.#" parts languages from business types, ";" parts entries, and "," parts an
    // entry's number from its name. Only entries of exactly two fields count: "1" and
    // "2,English,x" are dropped, and "3,Deutsch" gives "Deutsch". Unlike in the agent list, "##2"
    // is not unescaped here.
    const struct {
        const char* params;
        std::vector<std::string> languages, types;
    } rows[] = {
        {"1,中文;2,English#.#10,查询;11,投诉", {"中文", "English"}, {"查询", "投诉"}},
        {"1;2,English,x;3,Deutsch#.#10,查询;", {"Deutsch"}, {"查询"}},
        {"", {}, {}},
        {"#.#", {}, {}},
        {"1,中文", {"中文"}, {}},
        {"1,a#.#2,b#.#3,c", {"a"}, {}},  // a second separator makes the rest one entry of three fields
        {"1,##2#.#", {"##2"}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.params);
        const IvrChoices c = ParseIvrParams(r.params);
        EXPECT_EQ(c.languages, r.languages);
        EXPECT_EQ(c.business_types, r.types);
    }
}

TEST(TrunkChoice, Offered)
{
    // Both trunks own 200, which must be offered once, in the place where it first appears. The
    // blank before 200 and the empty piece after the last ";" must leave no trace, and the active
    // 999 belongs to neither trunk, so it is left out.
    const std::string two = R"({"modified":"1","trunks":[
        {"id":7,"callerNumbers":"100; 200;","callerNumbersActive":"200"},
        {"id":8,"callerNumbers":"200;300","callerNumbersActive":"999;300"}]})";
    const TrunkOffer offer = ReadTrunks(two);
    EXPECT_TRUE(offer.usable);
    EXPECT_EQ(offer.numbers, (std::vector<std::string>{"100", "200", "300"}));
    EXPECT_EQ(offer.active, (std::vector<std::string>{"200", "300"}));
    EXPECT_TRUE(offer.modified);
    // Some of these are not JSON and others are valid JSON without an array of trunks. Reading and
    // writing must both refuse them, so no choice is built from a list that could not be read.
    for (const char* unusable : {"TooBigData", "", "{", "[]", R"({"trunks":{}})", "null"}) {
        SCOPED_TRACE(unusable);
        EXPECT_FALSE(ReadTrunks(unusable).usable);
        EXPECT_FALSE(TrunkChoiceJson(unusable, {"1"}, true).has_value());
    }
    // The flag counts only as the string "1"; the number 1 does not set it.
    EXPECT_FALSE(ReadTrunks(R"({"trunks":[],"modified":1})").modified);
}

TEST(TrunkChoice, Sent)
{
    // The first trunk owns 10123, which contains 123, so a plain substring search would wrongly
    // make 123 active there. The third entry is no object and must keep its place in the array.
    const std::string trunks = R"({"modified":"1","trunks":[
        {"id":7,"callerNumbers":"10123;456","callerNumbersActive":"","name":"A"},
        {"id":8,"callerNumbers":"123;456","callerNumbersActive":"123"}, "odd"]})";
    const struct {
        std::vector<std::string> chosen;
        bool save;
        const char* first_active;
        const char* second_active;
    } rows[] = {
        {{}, false, "10123;456", "123;456"},       // nothing chosen: every number active
        {{"123"}, true, "", "123"},                // 123 only where the trunk owns 123 itself
        {{"456", "123"}, true, "456", "456;123"},  // in the chosen list's order
        {{"999"}, false, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first_active);
        const std::optional<std::string> json = TrunkChoiceJson(trunks, r.chosen, r.save);
        // The assertion must stop the test here, because the lines below dereference the optional.
        ASSERT_TRUE(json.has_value());
        EXPECT_EQ(json->find('\n'), std::string::npos);
        Json::Value out;
        ASSERT_TRUE(Json::Reader().parse(*json, out));
        EXPECT_EQ(out["save"].asString(), r.save ? "1" : "0");
        // The trunks arrived with "modified" set to "1", and the answer resets it to "0" whether
        // or not the choice is saved.
        EXPECT_EQ(out["modified"].asString(), "0");
        ASSERT_EQ(out["trunks"].size(), 3u);
        EXPECT_EQ(out["trunks"][0]["callerNumbersActive"].asString(), r.first_active);
        EXPECT_EQ(out["trunks"][1]["callerNumbersActive"].asString(), r.second_active);
        // Everything else of a trunk goes back as it came.
        EXPECT_EQ(out["trunks"][0]["name"].asString(), "A");
        EXPECT_EQ(out["trunks"][1]["id"].asInt(), 8);
        EXPECT_EQ(out["trunks"][2].asString(), "odd");
    }
}

TEST(SmsRequest, Checks)
{
    std::string chars_200, chars_199;
    for (int i = 0; i < 200; ++i) chars_200 += "短";
    // One of these characters takes three bytes in UTF-8, so dropping three bytes removes exactly
    // one character and leaves 199.
    chars_199 = chars_200.substr(3);
    // The text must stay under 400 bytes as counted in GB18030, where such a character takes two:
    // 199 of them and an "a" make 399 and pass, 200 make 400 and fail. Numbers may be parted by an
    // ASCII or a full-width comma and are sent with "|" between them, while a "|" in the input is
    // an error.
    const struct {
        std::string numbers, text;
        SmsCheck check;
        const char* sent;
    } rows[] = {
        {"13800000001,13800000002", "hi", SmsCheck::ok, "13800000001|13800000002"},
        {"13800000001，13800000002", "hi", SmsCheck::ok, "13800000001|13800000002"},
        {"13800000001", "hi", SmsCheck::ok, "13800000001"},
        {"", "hi", SmsCheck::empty, ""},
        {"13800000001", "", SmsCheck::empty, ""},
        {"13800000001|2", "hi", SmsCheck::number_error, ""},
        {"1", chars_200, SmsCheck::too_long, ""},           // 400 bytes in GB18030 (600 in UTF-8)
        {"1", chars_199 + "a", SmsCheck::ok, "1"},          // 399
        {"1", std::string(400, 'a'), SmsCheck::too_long, ""},
        {"1", std::string(399, 'a'), SmsCheck::ok, "1"},
    };
    for (const auto& r : rows) {
        // The trace gives the size of the text instead of the text, which can be 600 bytes long.
        SCOPED_TRACE(r.numbers + " / " + std::to_string(r.text.size()));
        const SmsRequest request = CheckSms(r.numbers, r.text);
        EXPECT_EQ(request.check, r.check);
        EXPECT_EQ(request.numbers, r.sent);
    }
}

TEST(PhoneNumHistory, ListRules)
{
    std::vector<std::string> list = {"111", "[>>]222", "[<<]333"};
    // Only entries without a mark get "[>>]"; the other two keep the mark they have.
    MarkStored(list);
    EXPECT_EQ(list, (std::vector<std::string>{"[>>]111", "[>>]222", "[<<]333"}));
    EXPECT_FALSE(AddNumber(list, "111"));  // the same number with its mark
    EXPECT_TRUE(AddNumber(list, "444"));
    EXPECT_FALSE(AddNumber(list, "444"));
    EXPECT_EQ(list.front(), "444");
    // Ten new numbers go in at the front of a list of four, so the older ones drop off the back
    // and n9 down to n0 remain.
    for (int i = 0; i < 10; ++i) AddNumber(list, "n" + std::to_string(i));
    ASSERT_EQ(list.size(), kMaxNumbers);
    EXPECT_EQ(list.front(), "n9");
    EXPECT_EQ(list.back(), "n0");
    EXPECT_EQ(BareNumber("[>>]111"), "111");
    EXPECT_EQ(BareNumber("111"), "111");
    // Text that breaks off inside a mark gives an empty number.
    EXPECT_EQ(BareNumber("[>"), "");
}

TEST(SpeechResult, PerRole)
{
    // A result is taken only from an object whose role and content are both there, with the role a
    // string. Blanks around the content are trimmed. In the rows not taken, the kind is a filler
    // that is not compared.
    const struct {
        const char* json;
        bool taken;
        SpeechRole kind;
        const char* piece_on_empty;
    } rows[] = {
        {R"({"role":"Agent","content":"  您好  "})", true, SpeechRole::agent, "[Agent]\n   您好\n   "},
        {R"({"role":"Customer","content":"hello"})", true, SpeechRole::customer, "[Customer]\n   hello\n   "},
        {R"({"role":"Robot","content":"<b>x</b>"})", true, SpeechRole::other, "[Robot]\n   <b>x</b>\n   "},
        {R"({"role":1,"content":"x"})", false, SpeechRole::other, ""},
        {R"({"role":"Agent"})", false, SpeechRole::other, ""},
        {R"(["Agent","x"])", false, SpeechRole::other, ""},
        {"not json", false, SpeechRole::other, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.json);
        const std::optional<SpeechResult> result = ParseSpeechResult(r.json);
        ASSERT_EQ(result.has_value(), r.taken);
        // Rows that are rightly refused end here, since there is no result to dereference.
        if (!result) continue;
        EXPECT_EQ(result->kind, r.kind);
        EXPECT_EQ(TranscriptPiece(*result, true), r.piece_on_empty);
        // A piece added to a transcript that already has text differs only by a newline in front.
        EXPECT_EQ(TranscriptPiece(*result, false), "\n" + std::string(r.piece_on_empty));
    }
    // The first argument sets the first digit and the second argument the second.
    EXPECT_EQ(EngineState(false, true), "01");
    EXPECT_EQ(EngineState(true, false), "10");
    EXPECT_EQ(EngineState(false, false), "00");
}

TEST(ServerMessagePolicy, LoginNotices)
{
    const struct {
        bool closing, show_all;
        int32_t skipped, id;
        bool shown;
    } rows[] = {
        {false, true, 7, 7, true},    // Show 1: every notice, whatever MsgID holds
        {false, false, 7, 7, false},  // the skipped number
        {false, false, 7, 8, true},
        {true, true, 0, 8, false},    // the main window is closing
    };
    // Closing outweighs the show-all flag, which outweighs the skipped number: the last row stays
    // hidden although it shows all and 8 is not the skipped 0.
    for (const auto& r : rows) EXPECT_EQ(ShowLoginNotice(r.closing, r.show_all, r.skipped, r.id), r.shown);
}
