/*
 * Pins the lookup tables that turn protocol numbers into names. Single lookups fix exact texts,
 * including padding and tabs, and the last test counts the records in each table, so a row added
 * or lost within the scanned range shows up even if no lookup names it.
 */
#include "service/protocol/state_names.h"

#include <gtest/gtest.h>

using namespace quorvex;

TEST(StateNames, MsgNameReadsTheIdByItsClass)
{
    struct name_case {
        int32_t msg_class;
        int32_t id;
        const char* name;
    };
    // The class picks the table: id 9 gives the same name under 31 and 32, while class 33 has its
    // own ids, of which 26 is not one.
    const name_case cases[] = {
        {31, 9, "dispidActionCallPstn"}, {32, 9, "dispidActionCallPstn"}, {33, 6, "eventidOnCallDelivered"},
        {7, 5, "Type_Client_AgentLogin"}, {33, 26, "unknown"},           {34, 423, "Type_OCXHeart_Send"},
    };
    for (const name_case& c : cases) {
        EXPECT_EQ(msg_name(c.msg_class, c.id), c.name) << c.msg_class << "/" << c.id;
    }
    EXPECT_NE(dispid_name(108), "unknown");
    EXPECT_EQ(dispid_name(0), "unknown");
    EXPECT_EQ(dispid_name(109), "unknown");
}

TEST(StateNames, TablesKeepTheirExactTexts)
{
    EXPECT_EQ(agent_state_name(17), "\xE8\xBD\xAC" "IVR");  // 转IVR
    EXPECT_EQ(agent_state_name(18), "unknown");
    // The trailing blanks belong to the name: 21 characters plus 13 spaces make the 34 checked
    // next.
    EXPECT_EQ(agent_calling_name(1), "AgentCalling_UserBusy             ");
    EXPECT_EQ(agent_calling_name(1).size(), 34u);
    EXPECT_EQ(login_type_name(2), "LoginType_OnlyPSTN");
    EXPECT_EQ(party_type_name(-1), "UnKnown\t ");
    EXPECT_EQ(party_type_name_tabbed(-1), party_type_name(-1));
    EXPECT_EQ(party_type_name(7), "CClient     ");
    EXPECT_EQ(party_type_name_tabbed(7), "CClient     ");
    EXPECT_EQ(party_type_name_tabbed(0), "User\t\t ");
    EXPECT_EQ(server_type_name(18), "ESI_RedirectServer");
    EXPECT_EQ(server_type_name(102), "EST_OrvantelAcd");
    EXPECT_EQ(server_type_name(100), "unknown");
}

TEST(StateNames, TableSizes)
{
    struct size_case {
        std::string (*name)(int32_t);
        int low;
        int high;
        int records;
    };
    // Ranges reach past the known ids on purpose. Party type -1 counts as a record, because its
    // "UnKnown" text differs from the "unknown" fallback.
    const size_case cases[] = {
        {dispid_name, 0, 200, 108},      {eventid_name, 0, 100, 25},    {agent_state_name, -5, 40, 18},
        {agent_calling_name, -5, 40, 10}, {login_type_name, -5, 40, 3},   {party_type_name, -5, 40, 9},
        {party_type_name_tabbed, -5, 40, 9}, {server_type_name, -5, 500, 52},
    };
    for (const size_case& c : cases) {
        int found = 0;
        for (int v = c.low; v <= c.high; ++v) found += c.name(v) != "unknown";
        EXPECT_EQ(found, c.records);
    }
}
