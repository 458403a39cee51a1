/*
 * Pins how recordings and prompts are named on disk: base names get forbidden characters replaced
 * by dashes, while a folder or prompt path comes back empty when the id in it could lead out of
 * its folder.
 */
#include "service/media/record_files.h"
#include "service/foundation/string_utils.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(RecordFiles, BaseNamesLoseForbiddenCharacters)
{
    EXPECT_EQ(clean_record_base_name("in_1:2/3"), "in_1-2-3");
    EXPECT_EQ(clean_record_base_name("a\\b*c?d<e>f|g"), "a-b-c-d-e-f-g");
    // The explicit length of 5 keeps the embedded NUL in the input, so the newline and the NUL are
    // both seen turning into dashes.
    EXPECT_EQ(clean_record_base_name(std::string("x\ny\0z", 5)), std::string("x-y-z", 5));
    EXPECT_EQ(clean_record_base_name("13800001111"), "13800001111");

    const local_record_names names = make_local_record_names("/r", clean_record_base_name("in_1:2/3"), "093005");
    EXPECT_EQ(names.mixed, "/r/in_1-2-3_093005.wav");
    EXPECT_EQ(names.local, "/r/in_1-2-3_093005_local.wav");
    EXPECT_EQ(names.net, "/r/in_1-2-3_093005_net.wav");
}

TEST(RecordFiles, PathsFromIdsStayInTheirFolder)
{
    EXPECT_EQ(local_record_folder("/data/RecordFiles", "agent@corp", "2026-12-14"),
              "/data/RecordFiles/RecordFiles/agent@corp/2026-12-14");
    EXPECT_EQ(agent_id_prompt_path("/data", "1001.wav"), "/data/AgentIDPlaySource/1001.wav");
    // An empty string is the refusal, so a caller has to test for it before using the path.
    for (const char* unsafe : {"", ".", "..", "../x", "a/b", "a\\b", "tab\there", "nl\n"}) {
        EXPECT_EQ(local_record_folder("/data", unsafe, "2026-12-14"), "") << unsafe;
        EXPECT_EQ(agent_id_prompt_path("/data", unsafe), "") << unsafe;
    }
    EXPECT_TRUE(is_safe_path_component("..wav"));  // dots inside a name are fine
}
