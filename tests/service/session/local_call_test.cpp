/*
 * Pins down, character for character, the text that local_call::to_string makes of a call: a block
 * of labelled fields, then one line for each connection in list order. The tests fill a local_call
 * by hand, with party() building its connections, and compare the whole text, so a changed blank,
 * label or type name fails them.
 */
#include "service/session/local_call.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

using quorvex::connection;
using quorvex::local_call;

namespace {

// One id serves as both party and device id. Address and port are stored in network byte order,
// and to_string turns them back, so 5060 given here prints as 5060.
connection party(const std::string& id, const std::string& name, int32_t type, const char* ip, uint16_t port)
{
    connection c;
    c.party_id = id;
    c.device.id = id;
    c.device.name = name;
    c.device.type = type;
    c.device.ip = inet_addr(ip);
    c.device.port = htons(port);
    return c;
}

}  // namespace

TEST(LocalCallText, TwoPartyCall)
{
    local_call call;
    call.call_id = "c-1001";
    call.call_trans_id = "t-77";
    call.call_type = 1;
    call.direction = 1;
    call.calling = "agent7";
    call.called = "13900001111";
    call.local = "agent7";
    call.remote = "13900001111";
    // The gateway has no name, which must leave an empty column rather than drop it, so the later
    // columns keep their places.
    call.connections = {party("agent7", "Ann", 1, "10.0.0.3", 5060), party("13900001111", "", 2, "10.9.8.7", 6000)};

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
TEST(LocalCallText, ConferenceCall)
{
    // No trans id, called or remote is set: their labels must still print, with nothing behind
    // them.
    local_call call;
    call.call_id = "c-2002";
    call.call_type = 2;
    // Direction 0 prints as outbound, just as 1 does in the two-party call.
    call.direction = 0;
    call.calling = "agent7";
    call.local = "agent7";
    call.connections = {party("agent7", "Ann", 1, "10.0.0.3", 5060),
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

TEST(LocalCallText, CallWithoutConnectionsEndsWithTheirHeading)
{
    local_call call;
    // Neither 4 nor the direction 2 has a name, so both print a fallback text in place of a number
    // or a blank.
    call.call_type = 4;
    call.direction = 2;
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

