#include "service/foundation/Spliter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> values(const CSpliter& node)
{
    std::vector<std::string> out;
    for (const CSpliter& child : node.children) out.push_back(child.value);
    return out;
}

}  // namespace

TEST(Spliter, FirstLevelPieces)
{
    struct split_case {
        const char* text;
        const char* sep1;
        std::vector<std::string> pieces;
    };
    const split_case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},          // no separator: one piece, the whole text
        {"a,b,", ",", {"a", "b", ""}},  // a trailing separator leaves an empty last piece
        {"a,,b", ",", {"a", "", "b"}},  // two in a row leave an empty piece between them
        {",a", ",", {"", "a"}},
        {"", ",", {""}},                // the empty text is one empty piece
        {"a|b||c|", "||", {"a|b", "c|"}},  // a separator of several characters matches whole
        {"a||||b", "||", {"a", "", "b"}},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.text);
        const CSpliter root(c.text, c.sep1, "", "");
        EXPECT_EQ(root.value, c.text);
        EXPECT_EQ(values(root), c.pieces);
        for (const CSpliter& child : root.children) EXPECT_TRUE(child.children.empty());
    }
}

TEST(Spliter, EmptyFirstSeparatorGivesALeaf)
{
    const CSpliter root("a,b;c", "", ",", ";");
    EXPECT_EQ(root.value, "a,b;c");
    EXPECT_TRUE(root.children.empty());
}

TEST(Spliter, ThreeLevelsOfRecordsAndSubFields)
{
    const CSpliter root("1:a=x,b=y;2:c=z", ";", ":", "=");
    ASSERT_EQ(values(root), (std::vector<std::string>{"1:a=x,b=y", "2:c=z"}));

    const CSpliter& first = root.children[0];
    ASSERT_EQ(values(first), (std::vector<std::string>{"1", "a=x,b=y"}));
    EXPECT_EQ(values(first.children[1]), (std::vector<std::string>{"a", "x,b", "y"}));
    // The third level's pieces are leaves: nothing splits them further.
    for (const CSpliter& leaf : first.children[1].children) EXPECT_TRUE(leaf.children.empty());
}

TEST(Spliter, EmptyTextStillHasItsOneEmptyChildAtEachLevel)
{
    const CSpliter root("", ";", ",", "");
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].value, "");
    EXPECT_TRUE(root.children[0].children[0].children.empty());
}

TEST(Spliter, ACopyOwnsItsWholeSubtree)
{
    CSpliter copy("", "", "", "");
    {
        const CSpliter root("a,b;c", ";", ",", "");
        copy = root;
    }
    EXPECT_EQ(values(copy.children[0]), (std::vector<std::string>{"a", "b"}));
}
