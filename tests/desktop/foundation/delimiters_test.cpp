/*
 * Tests splitting text at a delimiter, the "##" codes that let a delimiter appear inside a piece,
 * and a tokenizer that walks pieces one at a time. The split cases run from a table of text,
 * delimiter and expected pieces.
 */
#include "desktop/foundation/delimiters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tambra::EscapeDelimiter;
using tambra::SplitByDelimiter;
using tambra::UnescapeDelimiter;
using pieces = std::vector<std::string>;

TEST(SplitByDelimiter, Cases)
{
    const std::vector<std::tuple<std::string, std::string, pieces>> cases = {
        {"a|b", "|", {"a", "b"}},
        {"a|", "|", {"a", ""}},
        {"|", "|", {"", ""}},
        {"a||b", "|", {"a", "", "b"}},
        {"x##1y|z", "|", {"x|y", "z"}},
        {"x##2y|z", "|", {"x##2y", "z"}},
        {"a;;b", ";;", {"a;;b"}},  // a longer ASCII delimiter never matches
        {"甲、乙、", "、", {"甲", "乙", ""}},  // one UTF-8 character
        {"1001:2002", ":", {"1001", "2002"}},
    };
    for (const auto& [text, delimiter, expected] : cases) {
        // The stale entry shows that the output is replaced, not appended to.
        pieces out{"stale"};
        EXPECT_TRUE(SplitByDelimiter(text, delimiter, out)) << text;
        EXPECT_EQ(out, expected) << text;
    }
    pieces out{"stale"};
    // An empty text or an empty delimiter returns false, and the output is cleared all the same.
    EXPECT_FALSE(SplitByDelimiter("", "|", out));
    EXPECT_TRUE(out.empty());
    out = {"stale"};
    EXPECT_FALSE(SplitByDelimiter("a|b", "", out));
    EXPECT_TRUE(out.empty());
}

TEST(Delimiters, EscapeAndUnescape)
{
    // Each delimiter has its own code: ":" is ##4 and "," is ##3. "/" has none, so it passes
    // unchanged both ways.
    EXPECT_EQ(EscapeDelimiter("a:b:c", ':'), "a##4b##4c");
    EXPECT_EQ(UnescapeDelimiter("a##4b##4c", ':'), "a:b:c");
    EXPECT_EQ(EscapeDelimiter("a,b", ','), "a##3b");
    EXPECT_EQ(EscapeDelimiter("a/b", '/'), "a/b");
    EXPECT_EQ(UnescapeDelimiter("a##1b", '/'), "a##1b");
}

TEST(CGeTokenString, WalksThePieces)
{
    tambra::Basis::CGeTokenString tokens("first;second", {';'});
    EXPECT_FALSE(tokens.AtEnd());
    EXPECT_EQ(tokens.NextToken(), "first");
    // Rest() shows what is left without consuming it, so the next token is still "second".
    EXPECT_EQ(tokens.Rest(), "second");
    EXPECT_EQ(tokens.NextToken(), "second");
    EXPECT_TRUE(tokens.AtEnd());
    EXPECT_EQ(tokens.Rest(), "");
    EXPECT_EQ(tokens.NextToken(), "");
    tokens.Reset();
    EXPECT_EQ(tokens.NextToken(), "first");
}

}  // namespace
