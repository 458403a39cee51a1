#include "service/protocol/call_record_text.h"
#include "service/protocol/local_call.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

using quorvex::connection;
using quorvex::local_call;

namespace {

connection party(const std::string& id, const std::string& name, int32_t type, const char* ip, uint16_t port)
{
    connection c;
    c.device.id = id;
    c.device.name = name;
    c.device.type = type;
    c.device.ip = inet_addr(ip);
    c.device.port = htons(port);
    return c;
}

}  // namespace

TEST(CallRecordText, TwoPartyCall)
{
    local_call call;
    call.call_id_ = "c-1001";
    call.call_trans_id_ = "t-77";
    call.call_type_ = 1;
    call.call_direction_ = 1;
    call.calling_ = "agent7";
    call.called_ = "13900001111";
    call.local_device_ = "agent7";
    call.remote_device_ = "13900001111";
    call.connections_ = {party("agent7", "Ann", 1, "10.0.0.3", 5060), party("13900001111", "", 2, "10.9.8.7", 6000)};

    EXPECT_EQ(call.to_string(),
              "call id        :c-1001\n"
              "call trans id  :t-77\n"
              "call_type      :PSTN_CALL\n"
              "call direction :OUTBOUND CALL\n"
              "calling        :agent7\n"
              "called         :13900001111\n"
              "local          :agent7\n"
              "remote         :13900001111\n"
              "connections:\n"
              "    conn:agent7                   ,              Ann,              CallParty_Agent,              "
              "10.0.0.3,              5060\n"
              "    conn:13900001111              ,              ,              CallParty_VoiceGateWay,              "
              "10.9.8.7,              6000\n");
}

// A conference: a 30-character id is printed whole, and unknown types and a zero address still print.
TEST(CallRecordText, ConferenceCall)
{
    local_call call;
    call.call_id_ = "c-2002";
    call.call_type_ = 2;
    call.call_direction_ = 0;
    call.calling_ = "agent7";
    call.local_device_ = "agent7";
    call.connections_ = {party("agent7", "Ann", 1, "10.0.0.3", 5060),
                         party("conference-member-0123456789ab", "Guest", -1, "10.5.0.1", 40000),
                         party("agent8", "Bob", 8, "0.0.0.0", 0)};

    EXPECT_EQ(call.to_string(),
              "call id        :c-2002\n"
              "call trans id  :\n"
              "call_type      :CONFERENCE_CALL\n"
              "call direction :OUTBOUND CALL\n"
              "calling        :agent7\n"
              "called         :\n"
              "local          :agent7\n"
              "remote         :\n"
              "connections:\n"
              "    conn:agent7                   ,              Ann,              CallParty_Agent,              "
              "10.0.0.3,              5060\n"
              "    conn:conference-member-0123456789ab,              Guest,              CallParty_UnKnown,              "
              "10.5.0.1,              40000\n"
              "    conn:agent8                   ,              Bob,              unknown device type,              "
              "0.0.0.0,              0\n");
}

TEST(CallRecordText, CallWithoutConnectionsEndsWithTheirHeading)
{
    local_call call;
    call.call_type_ = 4;
    call.call_direction_ = 2;
    EXPECT_EQ(call.to_string(),
              "call id        :\n"
              "call trans id  :\n"
              "call_type      :unknown call type\n"
              "call direction :unknown call direction\n"
              "calling        :\n"
              "called         :\n"
              "local          :\n"
              "remote         :\n"
              "connections:\n");
}

TEST(CallRecordText, NameTables)
{
    const char* const types[] = {"AGENT_CALL", "PSTN_CALL", "CONFERENCE_CALL", "WEB_PSTN_CALL"};
    for (int32_t t = 0; t < 4; ++t) EXPECT_EQ(quorvex::call_type_name(t), types[t]);
    EXPECT_EQ(quorvex::call_type_name(-1), "unknown call type");

    const char* const parties[] = {"CallParty_UnKnown",      "CallParty_User",         "CallParty_Agent",
                                   "CallParty_VoiceGateWay", "CallParty_KeyWord",      "CallParty_Department",
                                   "CallParty_WebPstnAgent", "CallParty_IVR",          "CallParty_CClient"};
    for (int32_t t = -1; t <= 7; ++t) EXPECT_EQ(quorvex::call_party_name(t), parties[t + 1]);
    EXPECT_EQ(quorvex::call_party_name(-2), "unknown device type");
    EXPECT_EQ(quorvex::call_party_name(INT32_MAX), "unknown device type");

    EXPECT_EQ(quorvex::call_direction_name(1), "OUTBOUND CALL");
    EXPECT_EQ(quorvex::call_direction_name(-1), "unknown call direction");
}
