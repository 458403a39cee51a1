/*
 * Pins down the dialect and limits of the regular expression engine, through the CRegExp wrapper
 * and through the functions in tambra::re beneath it. The table test compiles each pattern,
 * matches one text and compares slot offsets; later tests cover unset groups, compile errors,
 * argument checks, substitution and the bound on backtracking. The wrapper reports a failure by
 * throwing an exception with a code, while the engine functions return the code.
 */
#include "desktop/foundation/CRegExp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tambra::CRegExp;
using tambra::CRegExpException;

struct match_case {
    const char* pattern;
    const char* text;
    bool matches;
    // Offsets run from the start to one past the end; slot 0 is the whole match and {-1, -1} a
    // group that took no part. An empty list checks the verdict alone.
    std::vector<std::pair<int, int>> slots;  // leading slots to check, in order
};

TEST(RegExp, PatternsAndTexts)
{
    // Slots follow the opening brackets: in "T12:345" group 1 is "T12:" at 0 to 4 and group 2
    // inside it "12" at 1 to 3. A repeated group keeps its last round, so ([0-9])+ on "345" ends
    // with {2, 3}. Inside a set the backslash is an ordinary character, which is why [\+0-9\-]
    // accepts a lone one.
    const std::vector<match_case> cases = {
        // the dial targets
        {"^([0-9]+)$", "12345", true, {{0, 5}, {0, 5}}},
        {"^([0-9]+)$", "12a45", false, {}},
        {"^([Tt]([0-9]+):)?([0-9]+)$", "T12:345", true, {{0, 7}, {0, 4}, {1, 3}, {4, 7}}},
        {"^([Tt]([0-9]+):)?([0-9]+)$", "345", true, {{0, 3}, {-1, -1}, {-1, -1}, {0, 3}}},
        {"^([Tt]([0-9]+):)?([0-9])+$", "345", true, {{0, 3}, {-1, -1}, {-1, -1}, {2, 3}}},
        {"^[\\+0-9\\-]$", "+", true, {{0, 1}}},
        {"^[\\+0-9\\-]$", "\\", true, {{0, 1}}},
        {"^[\\+0-9\\-]$", "7", true, {}},
        {"^[\\+0-9\\-]$", "77", false, {}},
        {"^[\\+0-9\\-]+$", "+86-10", true, {{0, 6}}},
        {"^[0][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]", "013912345678x", true, {{0, 11}}},
        {"^[0][1-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]", "003912345678", false, {}},
        {"^[a-zA-Z0-9_\\-]+@[a-zA-Z0-9_\\-]+[\\.][a-zA-Z0-9_\\-\\.]+$", "agent_1@corp.example.cn", true, {}},
        {"^[a-zA-Z0-9_\\-]+@[a-zA-Z0-9_\\-]+[\\.][a-zA-Z0-9_\\-\\.]+$", "agent@corp", false, {}},
        // leftmost alternative, not the longest
        {"ab|abcd", "xabcd", true, {{1, 3}}},
        // a starred single character matches at offset 0, possibly empty
        {"x*", "abc", true, {{0, 0}}},
        {"x*", "xxa", true, {{0, 2}}},
        // sets
        {"[]a]+", "]a]b", true, {{0, 3}}},
        {"[a-]+", "-a-b", true, {{0, 3}}},
        {"[^0-9]+", "12ab3", true, {{2, 4}}},
        // classes
        {"\\d+", "ab123c45", true, {{2, 5}}},
        {"\\D", "123", false, {}},
        {"a\\d", "a", false, {}},
        {"\\w+\\s\\u", "ab_1 Cd", true, {{0, 6}}},
        {"\\x+", "zzBeEfz", true, {{2, 6}}},
        // word anchors
        {"\\<on", "upon on", true, {{5, 7}}},
        {"on\\>", "ones on", true, {{5, 7}}},
        {"on\\>", "on", true, {{0, 2}}},
        {"\\<*a", "ba", true, {{1, 2}}},
        // escapes, anchors in the middle, braces are ordinary
        {"a\\.b", "a.b axb", true, {{0, 3}}},
        {"a\\\\b", "a\\b", true, {{0, 3}}},
        {"a{2}", "a{2}", true, {{0, 4}}},
        {"b|^a", "ca", false, {}},
        {"()x", "x", true, {{0, 1}, {0, 0}}},
        // required substring prefilter must not change results
        {"a*bcd", "aaabcd", true, {{0, 6}}},
        {"a*bcd", "aaabc", false, {}},
    };
    for (const match_case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
        CRegExp re(c.pattern);
        // Offsets say nothing after a wrong verdict, so this stops the whole test and the rows
        // after it do not run.
        ASSERT_EQ(re.Match(c.text), c.matches);
        for (size_t i = 0; i < c.slots.size(); ++i) {
            EXPECT_EQ(re.GetSubStart(static_cast<int>(i)), c.slots[i].first) << "slot " << i;
            EXPECT_EQ(re.GetSubEnd(static_cast<int>(i)), c.slots[i].second) << "slot " << i;
        }
    }
}

TEST(RegExp, SubStringsOfAMatchAndOfUnsetGroups)
{
    CRegExp re("^([Tt]([0-9]+):)?([0-9]+)$");
    // Three groups and the whole match make four.
    EXPECT_EQ(re.SubCount(), 4);
    ASSERT_TRUE(re.Match("t12:345"));
    EXPECT_EQ(re.GetSubString(2), "12");
    EXPECT_EQ(re.GetSubString(3), "345");
    // The second match must clear what the first left: group 1 held "t12:" and now takes no part.
    ASSERT_TRUE(re.Match("345"));
    EXPECT_FALSE(re.SubMatched(1));
    EXPECT_EQ(re.GetSubString(1), "");
    // The valid slots are 0 to 3; an index outside them reads as unmatched instead of failing.
    EXPECT_FALSE(re.SubMatched(4));
    EXPECT_EQ(re.GetSubStart(-1), -1);
    // Returns the slot count and clears the slots; slot 3 was set by the match above.
    EXPECT_EQ(re.ResetSubs(), 4);
    EXPECT_FALSE(re.SubMatched(3));
}

TEST(RegExp, TwelveGroupsEachInTheirOwnSlot)
{
    CRegExp re("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)");
    ASSERT_EQ(re.SubCount(), 13);
    // The leading "x" shifts the letters by one, so group i starts at offset i. Going past nine
    // shows that groups 10 to 12 are not confused with group 1.
    ASSERT_TRUE(re.Match("xabcdefghijkl"));
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(re.GetSubStart(i), i) << i;
        EXPECT_EQ(re.GetSubString(i), std::string(1, static_cast<char>('a' + i - 1)));
    }
}

TEST(RegExp, CompileErrorsAndTheirTexts)
{
    // Code -4 covers both a missing and a surplus bracket. Code -7 covers a quantifier with
    // nothing to repeat, one after another ("a+?" is no lazy form here) and one on a group that
    // can match nothing, such as (a?)+.
    const std::vector<std::pair<const char*, int>> cases = {
        {"[z-a]", -5}, {"[abc", -6}, {"(ab", -4}, {"ab)", -4}, {"*a", -7},
        {"a**", -7},   {"a+?", -7},  {"()*", -7}, {"(a?)+", -7}, {"^*", -7}, {"ab\\", -8},
    };
    for (const auto& [pattern, code] : cases) {
        SCOPED_TRACE(pattern);
        try {
            CRegExp re(pattern);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "compiled";
        } catch (const CRegExpException& e) {
            EXPECT_EQ(e.GetCode(), code);
        }
    }
    const std::vector<std::pair<int, const char*>> texts = {
        {0, "no errors detected"},
        {-1, "invalid argument"},
        {-2, "regular expression too big"},
        {-3, "out of memory"},
        {-4, "parenteses () not balanced"},
        {-5, "invalid character range"},
        {-6, "brackets [] not balanced"},
        {-7, "quantifier operator invalid"},
        {-8, "invalid escape \\ sequence"},
        {-99, "internal error!"},
        {-50, "unknown error code (0x32)!"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(CRegExpException(code).GetErrorText(), text);
}

TEST(RegExp, EngineArgumentsAndSize)
{
    namespace re = tambra::re;
    re::regexp* program = nullptr;
    EXPECT_EQ(re::regcomp(nullptr, "a"), -1);
    EXPECT_EQ(re::regcomp(&program, nullptr), -1);
    EXPECT_EQ(re::re_nsubexp(nullptr), -1);
    EXPECT_EQ(re::regexec(nullptr, "a", 0, nullptr), -1);
    EXPECT_EQ(re::regcomp(&program, std::string(40000, 'a').c_str()), -2);
    // A failed compile leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(program, nullptr);

    // Room for seven characters and the terminator, so the text for -4 is cut to "parente".
    char small[8];
    re::regerror(-4, nullptr, small, sizeof small);
    EXPECT_STREQ(small, "parente");
}

TEST(RegExp, Substitution)
{
    namespace re = tambra::re;
    re::regexp* program = nullptr;
    ASSERT_EQ(re::regcomp(&program, "([0-9]+)-([0-9]+)"), 0);
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(re::regsub(program, "tel 010-1234", "[\\2/\\1] & \\0 \\\\ \\& \\x \\5", &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "[1234/010] 010-1234 010-1234 \\ & \\x ");
    // The result belongs to the caller and is released with free, not delete.
    std::free(out);
    // out still holds the freed address here, so the null check proves that a miss resets it.
    EXPECT_EQ(re::regsub(program, "no digits", "&", &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(re::regsub(program, nullptr, "&", &out), -1);
    re::regfree(program);
}

// Patterns come from servers: one made to backtrack ends with an error instead of running for ever.
TEST(RegExp, BacktrackingPatternStopsAtItsBound)
{
    // Each text lacks what the pattern needs at its end, so a plain search would try every split.
    // Sixty letters can be cut into pieces of one and two in about 2.5 trillion ways.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"(a|aa)*b", std::string(60, 'a')},
        {"((a+)+)+b", std::string(60, 'a')},
        {"(.+)+x", std::string(40, 'y')},
        {"(a+a+)+$", std::string(200000, 'a') + "b"},
    };
    for (const auto& [pattern, text] : cases) {
        SCOPED_TRACE(pattern);
        CRegExp re(pattern);
        try {
            // Either ending passes, a plain false or the -99 error; what matters is that the call
            // returns.
            EXPECT_FALSE(re.Match(text));
        } catch (const CRegExpException& e) {
            EXPECT_EQ(e.GetCode(), -99);
            EXPECT_EQ(re.GetSubStart(0), -1);  // slots stay cleared
        }
    }
}

}  // namespace
