// Scenario files: the demo that the run script plays, and files that must be refused.

#include "tools/platform_sim/scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace platform_sim;

// Holds parse_scenario() to its contract: a good text fills a platform_config and leaves unnamed
// members at their defaults, while a bad one returns false with an error. The embedded demo is
// first compared with its file on disk and then parsed. The tables of bad texts cover broken JSON,
// wrong types, a negative time and unknown keys.
TEST(Scenario, EmbeddedDemoIsTheFileAndHoldsOneAgentWithOneCall)
{
    std::ifstream in(std::string(PLATFORM_SIM_DIR) + "/demo_scenario.json");
    ASSERT_TRUE(in);
    std::ostringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), demo_scenario());

    platform_config config;
    std::string error;
    ASSERT_TRUE(parse_scenario(demo_scenario(), config, error)) << error;
    ASSERT_EQ(config.agents.size(), 1u);
    EXPECT_EQ(config.agents[0].agent, "1001");
    EXPECT_EQ(config.agents[0].skill_groups, std::vector<std::string>{"1|Support"});
    ASSERT_EQ(config.calls.size(), 1u);
    EXPECT_EQ(config.calls[0].agent, "1001");
    EXPECT_EQ(config.calls[0].after_ready, std::chrono::milliseconds(3000));
    EXPECT_EQ(config.address_prefix, "127.0.0.") << "a default kept";
}

// Login settings come in two layers: the top-level "login" applies to both agents, and an agent's
// own "login" changes just the members it names. Agent 2 thus keeps data_trans from the top level
// but has "3,Off" in place of "9,Away".
TEST(Scenario, MembersOverrideTheDefaults)
{
    platform_config config;
    std::string error;
    ASSERT_TRUE(parse_scenario(R"({"address_prefix":"127.5.5.","addresses":{"acd":"127.5.6.1"},
        "login":{"data_trans":true,"park_reasons":"9,Away"},"dial_check_code":3,"callee_answers_after_ms":0,
        "agents":[{"agent":"1"},{"agent":"2","login":{"park_reasons":"3,Off","hide_phone":1}}],
        "extensions":{"801":{"agent":"2","real_numbers":"800123;800456"},"802":{}}})",
                               config, error))
        << error;
    EXPECT_EQ(config.address_prefix, "127.5.5.");
    EXPECT_EQ(config.addresses.at("acd"), "127.5.6.1");
    ASSERT_EQ(config.agents.size(), 2u);
    EXPECT_TRUE(config.agents[0].login.data_trans);
    EXPECT_EQ(config.agents[0].login.park_reasons, "9,Away");
    EXPECT_TRUE(config.agents[0].login.heart_beat_server) << "a default kept";
    EXPECT_TRUE(config.agents[1].login.data_trans) << "the top-level settings apply to every agent";
    EXPECT_EQ(config.agents[1].login.park_reasons, "3,Off");
    EXPECT_EQ(config.agents[1].login.hide_phone, 1);
    EXPECT_EQ(config.dial_check_code, 3);
    // An explicit 0 is a value of its own and must not be taken for a missing member.
    EXPECT_EQ(config.callee_answers_after.count(), 0);
    ASSERT_EQ(config.extensions.size(), 2u);
    EXPECT_EQ(config.extensions.at("801").agent, "2");
    EXPECT_EQ(config.extensions.at("801").real_numbers, "800123;800456");
    // An extension given as an empty object still gets its entry, with its members empty.
    EXPECT_EQ(config.extensions.at("802").real_numbers, "");
}

TEST(Scenario, MalformedFilesAreRefusedAndLeaveTheConfigAlone)
{
    // The first two texts are not complete JSON, and the third has an array where an object
    // belongs. Most of the others are valid JSON with a wrong type, value or key. The last nests
    // 100 arrays and must be refused with an error like the rest.
    const std::vector<std::string> bad = {
        "",
        "{\"agents\": [",
        "[1, 2]",
        R"({"agents": {"agent": "1"}})",
        R"({"agents": [{"agent": 1001}]})",
        R"({"calls": [{"after_ready_ms": -5}]})",
        R"({"login": {"data_trans": "yes"}})",
        R"({"addresses": {"acd": 6}})",
        R"({"addresses": {"adc": "127.0.0.6"}})",
        R"({"extensions": {"801": "800123"}})",
        R"({"extensions": {"801": {"numbers": "800123"}}})",
        std::string(100, '[') + std::string(100, ']'),
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        platform_config config;
        // None of the texts names dial_check_code, so a value other than 42 afterwards means that
        // a failed parse wrote to the caller's config.
        config.dial_check_code = 42;
        std::string error;
        EXPECT_FALSE(parse_scenario(text, config, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(config.dial_check_code, 42);
    }
}

// A key no reader knows is most likely mistyped: the scenario is refused with the key's name.
TEST(Scenario, UnknownKeysAreRefusedByName)
{
    // The keys sit at the top level, in an agent, in either kind of login and in a call, so each
    // of these readers has to check its own names. "after_ready" is the beginning of the accepted
    // "after_ready_ms", which shows that names are compared whole.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"gateway_tone": 440})", "gateway_tone"},
        {R"({"agents": [{"agent": "1001", "pasword": "x"}]})", "pasword"},
        {R"({"login": {"data_trans": true, "data_tran": true}})", "data_tran"},
        {R"({"agents": [{"login": {"dial_chek": true}}]})", "dial_chek"},
        {R"({"calls": [{"agent": "1001", "after_ready": 5}]})", "after_ready"},
    };
    for (const auto& c : cases) {
        platform_config config;
        std::string error;
        EXPECT_FALSE(parse_scenario(c.text, config, error)) << c.text;
        // The whole message is compared: it holds the bare key in quotes, without the path to it.
        EXPECT_EQ(error, std::string("unknown key \"") + c.key + "\"") << c.text;
    }
}

}  // namespace
