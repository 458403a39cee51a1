/*
 * Checks the text returned for call type, party and direction codes, including codes outside the
 * known range, which must give a fixed fallback text for that kind of code.
 */
#include "service/protocol/call_record_text.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(CallRecordText, NameTables)
{
    const char* const types[] = {"AGENT_CALL", "PSTN_CALL", "CONFERENCE_CALL", "WEB_PSTN_CALL"};
    for (int32_t t = 0; t < 4; ++t) EXPECT_EQ(quorvex::call_type_name(t), types[t]);
    EXPECT_EQ(quorvex::call_type_name(-1), "unknown call type");

    const char* const parties[] = {"CallParty_UnKnown",      "CallParty_User",         "CallParty_Agent",
                                   "CallParty_VoiceGateWay", "CallParty_KeyWord",      "CallParty_Department",
                                   "CallParty_WebPstnAgent", "CallParty_IVR",          "CallParty_CClient"};
    // Party codes start at -1, so code t is found at index t + 1: -1 gives CallParty_UnKnown and 7
    // gives CallParty_CClient.
    for (int32_t t = -1; t <= 7; ++t) EXPECT_EQ(quorvex::call_party_name(t), parties[t + 1]);
    EXPECT_EQ(quorvex::call_party_name(-2), "unknown device type");
    EXPECT_EQ(quorvex::call_party_name(INT32_MAX), "unknown device type");

    EXPECT_EQ(quorvex::call_direction_name(1), "OUTBOUND CALL");
    EXPECT_EQ(quorvex::call_direction_name(-1), "unknown call direction");
}
