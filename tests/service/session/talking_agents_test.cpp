/*
 * Checks how the talking-agents text is split at | into entries, and how one entry is parsed into
 * a name, an address and a port, or refused when its shape is wrong. Each row also sets the
 * company-wide flag, which decides whether a fourth item is accepted.
 */
#include "service/session/talking_agents.h"

#include <gtest/gtest.h>

namespace {

using namespace quorvex;

TEST(TalkingAgents, EntriesAndTheirItems)
{
    std::vector<std::string> entries;
    // Empty pieces are skipped, both between the doubled | and after the last one, so two entries
    // result; the empty text in the next call adds nothing and keeps them.
    append_talking_agent_entries("a(1),2,3||b(1),4,5|", entries);
    append_talking_agent_entries("", entries);
    EXPECT_EQ(entries, (std::vector<std::string>{"a(1),2,3", "b(1),4,5"}));

    struct parse_case {
        const char* entry;
        bool company_wide;
        // No value means the entry must be refused; the row's ip and port are then not compared.
        std::optional<std::string> name;
        uint32_t ip;
        uint16_t port;
    };
    const parse_case cases[] = {
        {"agent2(x),16777343,17736", false, "agent2", 16777343u, 17736},
        {"agent2 (x),1,2", false, "agent2 ", 1, 2},
        {"agent2(x),1", false, std::nullopt, 0, 0},          // two items
        {"agent2,1,2", false, std::nullopt, 0, 0},           // no "("
        {"r,agent2(x),1,2", true, "agent2", 1, 2},           // the company-wide form drops its first item
        {"r,agent2(x),1,2", false, std::nullopt, 0, 0},      // four items otherwise are malformed
        {"agent2(x),1,2", true, "agent2", 1, 2},             // three items stay valid company-wide
        {"agent2(x),1,port", false, "agent2", 1, 0},         // a port that is no number reads as 0
        {"agent2(x),4294967295,65535", false, "agent2", 4294967295u, 65535},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto parsed = parse_talking_agent(c.entry, c.company_wide);
        ASSERT_EQ(parsed.has_value(), c.name.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->name, *c.name);
        EXPECT_EQ(parsed->ip, c.ip);
        EXPECT_EQ(parsed->port, c.port);
    }
}

}  // namespace
