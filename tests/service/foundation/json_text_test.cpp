/*
 * Feeds a JSON parser valid, malformed and deeply nested text, and checks that refused text gives
 * false and a message while the output value stays as it was. A helper builds the nested text, so
 * that cases sit exactly on the depth limit and one past it.
 */
#include "service/foundation/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Depth 2 gives [[1]] for '[' and {"a":{"a":1}} for '{', where each level needs a key to be valid
// JSON.
std::string nested(int depth, char open, char close, const std::string& inner = "1")
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
    text += inner;
    return text + std::string(static_cast<size_t>(depth), close);
}

// Outside text never throws out of the parser: what does not read, or nests deeper than the limit,
// is an error and leaves the value alone.
TEST(ParseJson, TextThatIsNotJsonOrNestsTooDeepIsAnError)
{
    const struct {
        const char* name;
        std::string text;
        bool parses;
    } cases[] = {
        {"an object", R"({"trunkGroups":[{"id":"1"}]})", true},
        {"at the depth limit", nested(quorvex::kMaxJsonDepth, '[', ']'), true},
        {"one past the limit", nested(quorvex::kMaxJsonDepth + 1, '[', ']'), false},
        {"arrays a thousand deep", nested(1000, '[', ']'), false},
        {"objects a thousand deep", nested(1000, '{', '}'), false},
        {"opened a hundred thousand deep", std::string(100000, '['), false},
        {"not json", "trunks", false},
        {"cut short", R"({"a":[1,2)", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with known content, so a failed parse that wrote to it would show.
        Json::Value value("untouched");
        std::string error;
        EXPECT_EQ(quorvex::parse_json(c.text, value, &error), c.parses);
        if (!c.parses) {
            EXPECT_EQ(value.asString(), "untouched");
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
