/*
 * Pins the wire format of the heartbeat and service switchover messages, byte for byte where a
 * golden string exists. Messages are filled or decoded, encoded again and compared with those
 * strings, and many tests decode a shortened prefix to show where a message may end early and
 * where it must be refused. Integers are mostly little-endian, but addresses and ports stay in
 * network order and the counts in NotifyMsg are big-endian. The service list also travels as JSON
 * text, whose reader and writer are tested on their own. Changing a field's order or width means
 * updating the golden bytes and the cut lengths together.
 */
#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/switchover_messages.h"

#include "golden_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// Replies that the agent's configuration record holds and decodes into.
static_assert(std::is_default_constructible_v<SIPCCMsg_OneKeySwitch_GetServiceConf> &&
              std::is_copy_assignable_v<SIPCCMsg_OneKeySwitch_GetServiceConf>);
static_assert(std::is_default_constructible_v<SIPCCMsg_OneKeySwitch_GetHeartBeatConf> &&
              std::is_copy_assignable_v<SIPCCMsg_OneKeySwitch_GetHeartBeatConf>);

namespace {

// Every encoding made through this helper also checks that EncodedLength agrees with the bytes
// produced. EXPECT is needed rather than ASSERT, because a fatal assertion can only be used in a
// function that returns void.
std::string encode(const SIPCCMessage& m)
{
    EXPECT_EQ(golden::encode(m).size(), static_cast<size_t>(m.EncodedLength()));
    return golden::encode(m);
}

// Hands the decoder only the first length bytes, as if the message had ended there.
bool decode_cut(SIPCCMessage& m, const std::string& bytes, size_t length) { return golden::decode(m, bytes.substr(0, length)); }
bool decode(SIPCCMessage& m, const std::string& bytes) { return golden::decode(m, bytes); }

std::string zeros(size_t n) { return std::string(n, '\0'); }

const std::string kServiceConfJson = R"({"ServiceInfo":[{"id":31,"ip":"10.0.0.7","port":21000,"type":3}]})";

// Addresses and ports are stored in network order, hence inet_addr and htons, while ids, types and
// counts are plain host integers. Services 3 and 4 are left untouched and must encode as zeros.
SIPCCMsg_OneKeySwitch_GetService two_service_request()
{
    SIPCCMsg_OneKeySwitch_GetService m;
    m.InvokeId = "1";
    m.ServiceID = 9;
    m.ServiceType = 200;
    m.GetServiceCount = 2;
    m.Service1ID = 31;
    m.Service1Type = 3;
    m.service1IP = inet_addr("10.0.0.7");
    m.service1Port = htons(21000);
    m.Service2ID = 41;
    m.Service2Type = 4;
    m.service2IP = inet_addr("10.0.0.8");
    m.service2Port = htons(25000);
    m.serviceInfoList = R"({"ServiceInfo":[]})";
    return m;
}

// The explicit length is required, because a std::string built from a bare literal would stop at
// the first zero byte. Here 8 header bytes, 2 for InvokeId, three integers and two 14-byte service
// records make 50. Adding 28 zeros gives 78, and the 18-character JSON with its terminator brings
// the total to 97. Port 21000 is 0x5208 and appears as 52 08, high byte first.
const std::string kGetServiceBytes = std::string("\x2F\0\0\0" "\xA0\x02\0\0"  // class 47, type 672
                                                 "1\0"                       // InvokeId
                                                 "\x09\0\0\0"                // ServiceID
                                                 "\xC8\0\0\0"                // ServiceType 200
                                                 "\x02\0\0\0"                // GetServiceCount
                                                 "\x1F\0\0\0" "\x03\0\0\0" "\x0A\0\0\x07" "\x52\x08"
                                                 "\x29\0\0\0" "\x04\0\0\0" "\x0A\0\0\x08" "\x61\xA8",
                                                 50) +
                                     zeros(28) +  // services 3 and 4
                                     std::string("{\"ServiceInfo\":[]}\0", 19);

// The 28 bytes hold the header, InvokeId, the count and one service record. The 42 zeros are the
// three unused 14-byte records, so the JSON starts at offset 70.
const std::string kGetServiceConfBytes = std::string("\x2F\0\0\0" "\xA1\x02\0\0"  // class 47, type 673
                                                     "1\0"                       // InvokeId
                                                     "\x01\0\0\0"                // SendServiceCount
                                                     "\x1F\0\0\0" "\x03\0\0\0" "\x0A\0\0\x07" "\x52\x08",
                                                     28) +
                                         zeros(42) + kServiceConfJson + std::string(1, '\0');

// The literals are split because a digit directly after \0 would be read as part of an octal
// escape: "\0" followed by 7 in one literal is the single byte 07. Offsets 22, 30, 38 and 42 close
// the optional groups that the cut tests use.
const std::string kGetHeartBeatConfBytes("\x2F\0\0\0" "\x28\x02\0\0"         // class 47, type 552
                                         "7\0"                              // InvokeId
                                         "\x0A\0\0\x01" "\x23\x28"          // server 10.0.0.1:9000
                                         "\x0A\0\0\x02" "\x23\x29"          // backup 10.0.0.2:9001
                                         "\x05\0\0\0" "\xC8\0\0\0"          // ServiceID, ServiceType
                                         "\x0B\0\0\0" "\x0C\0\0\0"          // server ids
                                         "\x01\0\0\0",                      // operationMode
                                         42);

// The empty third text still takes one byte, its terminator. The three texts end at offset 17,
// service3Id at 40 and departmentName at 46.
const std::string kClientHeartBeatBytes("\x2F\0\0\0" "\x15\x02\0\0"  // class 47, type 533
                                        "1001\0" "m1\0" "\0"         // agentAccount, managerID, extraText1
                                        "\x04\x03\x02\x01"           // extraValue1
                                        "\xFE\xFF"                   // extraValue2 -2
                                        "\x07"                       // extraFlag1
                                        "\x05\0\0\0"                 // acdServerId
                                        "\x1F\0\0\0" "\x29\0\0\0" "\xFF\xFF\xFF\xFF"  // service ids
                                        "sales\0",                   // departmentName
                                        46);

}  // namespace

TEST(SwitchoverMessages, EncodedSizesOfFreshMessages)
{
    // The messages are named locals because the table below keeps only pointers to them.
    const SIPCCMsg_HeartBeat heart_beat;
    SIPCCMsg_HeartBeat heart_beat_1001;
    heart_beat_1001.theSender = "1001";
    const SIPCCMsg_OneKeySwitch_GetService get_service;
    const SIPCCMsg_OneKeySwitch_GetServiceConf get_service_conf;
    const SIPCCMsg_OneKeySwitch_GetHeartBeat get_heart_beat;
    const SIPCCMsg_OneKeySwitch_GetHeartBeatConf get_heart_beat_conf;
    const SIPCCMsg_OneKeySwitch_ClientHeartBeat client_heart_beat;
    const SIPCCMsg_OneKeySwitch_ClientHeartBeatConf client_heart_beat_conf;
    const SIPCCMsg_OneKeySwitch_NotifyMsg notify;
    const SIPCCMsg_OneKeySwitch_NotifyMsgConf notify_conf;
    const SIPCCMsg_OneKeySwitch_SwitchService switch_service;
    struct size_case {
        const char* name;
        const SIPCCMessage* message;
        int32_t size;
    };
    // An empty text still costs its terminator in the switchover messages: NotifyMsgConf is 8
    // header bytes plus 1, and a fresh GetService is 8 + 1 + 12 + 4 * 14 + 1 = 78. HeartBeat grows
    // by 5, not 4, when its sender becomes "1001".
    const size_case cases[] = {
        {"HeartBeat", &heart_beat, 32},
        {"HeartBeat 1001", &heart_beat_1001, 37},
        {"GetService", &get_service, 78},
        {"GetServiceConf", &get_service_conf, 70},
        {"GetHeartBeat", &get_heart_beat, 29},
        {"GetHeartBeatConf", &get_heart_beat_conf, 41},
        {"ClientHeartBeat", &client_heart_beat, 35},
        {"ClientHeartBeatConf", &client_heart_beat_conf, 9},
        {"NotifyMsg", &notify, 15},
        {"NotifyMsgConf", &notify_conf, 9},
        {"SwitchService", &switch_service, 23},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message->EncodedLength(), c.size);
        EXPECT_EQ(encode(*c.message).size(), static_cast<size_t>(c.size));
    }
    // The last 4 of the 37 bytes are the entry count, which is written even when it is zero.
    EXPECT_EQ(encode(heart_beat_1001).substr(33), zeros(4)) << "no chat entries";
}

TEST(SwitchoverMessages, GetServiceEncodesToItsBytesAndStopsBeforeTheJson)
{
    ASSERT_EQ(kGetServiceBytes.size(), 97u);
    EXPECT_EQ(encode(two_service_request()), kGetServiceBytes);

    // Decoding and encoding again must give the same bytes, which catches a field that is read but
    // not written back, or stored in the wrong place.
    SIPCCMsg_OneKeySwitch_GetService full;
    ASSERT_TRUE(decode(full, kGetServiceBytes));
    EXPECT_EQ(encode(full), kGetServiceBytes);

    // With a one-character InvokeId the fixed fields end at offset 78, so this cut drops the JSON
    // together with its terminator. The preset text shows that the decoder leaves the field alone
    // instead of clearing it.
    SIPCCMsg_OneKeySwitch_GetService cut;
    cut.serviceInfoList = "kept";
    ASSERT_TRUE(decode_cut(cut, kGetServiceBytes, 78));
    EXPECT_EQ(cut.serviceInfoList, "kept") << "a message without the JSON keeps the default";
    EXPECT_EQ(cut.service2Port, htons(25000));

    // These cuts fall inside a field or between required ones: 9 loses the terminator of InvokeId,
    // 20 splits GetServiceCount, 40 ends right after Service2ID, 77 is one byte short of the last
    // port, and 90 leaves the JSON unterminated. Missing JSON is accepted, but JSON that has begun
    // must be complete.
    for (size_t length : {9u, 20u, 40u, 77u, 90u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_OneKeySwitch_GetService m;
        EXPECT_FALSE(decode_cut(m, kGetServiceBytes, length));
    }
}

TEST(SwitchoverMessages, GetServiceDumpPrintsAddressesAsNumbers)
{
    // 10.0.0.7 is held as the bytes 0A 00 00 07: the number 0x0700000A.
    EXPECT_EQ(two_service_request().Dump(),
              "SIPCCMsg_OneKeySwitch_GetService\n"
              "serviceInfoList = {\"ServiceInfo\":[]}\n"
              "InvokeId        = 1\n"
              "ServiceID       = 9\n"
              "ServiceType     = 200\n"
              "GetServiceCount = 2\n"
              "Service1ID      = 31\n"
              "Service1Type    = 3\n"
              "service1IP      = 117440522\n"
              "service1Port    = 21000\n"
              "Service2ID      = 41\n"
              "Service2Type    = 4\n"
              "service2IP      = 134217738\n"
              "service2Port    = 25000\n"
              "Service3ID      = 0\n"
              "Service3Type    = 0\n"
              "service3IP      = 0\n"
              "service3Port    = 0\n"
              "Service4ID      = 0\n"
              "Service4Type    = 0\n"
              "service4IP      = 0\n"
              "service4Port    = 0");
}

TEST(SwitchoverMessages, GetServiceConfDecodesItsBytesAndItsJson)
{
    // The service is carried twice, in the fixed fields and in the JSON, and both must yield the
    // same address and port in network order. get_service_info reads the JSON, so it fails on the
    // cut message below even though Service1ID was decoded.
    SIPCCMsg_OneKeySwitch_GetServiceConf m;
    ASSERT_TRUE(decode(m, kGetServiceConfBytes));
    EXPECT_EQ(m.InvokeId, "1");
    EXPECT_EQ(m.SendServiceCount, 1);
    EXPECT_EQ(m.Service1ID, 31);
    EXPECT_EQ(m.service1IP, inet_addr("10.0.0.7"));
    EXPECT_EQ(m.service1Port, htons(21000));
    EXPECT_EQ(m.Service4Type, 0);
    EXPECT_EQ(encode(m), kGetServiceConfBytes);

    std::vector<quorvex::switch_service> services;
    ASSERT_TRUE(m.get_service_info(services));
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].type, 3);
    EXPECT_EQ(services[0].id, 31);
    EXPECT_EQ(services[0].ip, inet_addr("10.0.0.7"));
    EXPECT_EQ(services[0].port, htons(21000));

    SIPCCMsg_OneKeySwitch_GetServiceConf cut;
    ASSERT_TRUE(decode_cut(cut, kGetServiceConfBytes, 70));
    EXPECT_EQ(cut.Service1ID, 31);
    EXPECT_FALSE(cut.get_service_info(services)) << "no JSON at all";

    const std::string dump = m.Dump();
    // A backward search limited to position 0 can only match at the start, so this is a prefix
    // test.
    EXPECT_EQ(dump.rfind("SIPCCMsg_OneKeySwitch_GetServiceConf\nserviceInfoList  = {", 0), 0u) << dump;
    // This reply prints its address in dotted form, unlike the request, which prints it as a
    // number.
    EXPECT_NE(dump.find("\nservice1IP       = 10.0.0.7\nservice1Port     = 21000\n"), std::string::npos) << dump;
}

TEST(SwitchoverMessages, ServiceListJsonIsWrittenInTheRequestForm)
{
    SIPCCMsg_OneKeySwitch_GetService m;
    m.set_service_info({{3, 31, inet_addr("10.0.0.7"), htons(21000)}, {205, -1, 0, 0}});
    EXPECT_EQ(m.serviceInfoList,
              R"({"ServiceInfo":[{"id":31,"ip":"10.0.0.7","port":21000,"type":3},)"
              R"({"id":-1,"ip":"0.0.0.0","port":0,"type":205}]})");

    std::vector<quorvex::switch_service> back;
    ASSERT_TRUE(quorvex::switch_services_from_json(m.serviceInfoList, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].type, 205);
    EXPECT_EQ(back[1].id, -1);
}

TEST(SwitchoverMessages, ServiceListJsonRejectsWhatItCannotRead)
{
    // Two outcomes are kept apart. The call returns false when the text is not a JSON object
    // holding a ServiceInfo array; once there is an array, unusable entries are skipped and the
    // result is true, even if nothing remains. In the row "one good among bad", the entry with
    // only an id is dropped and the one with port 65535, the highest allowed, is kept. The row
    // with 5000 open brackets also requires the parser to return normally from very deep nesting.
    struct json_case {
        const char* name;
        std::string json;
        bool ok;
        size_t entries;
    };
    const json_case cases[] = {
        {"empty text", "", false, 0},
        {"not JSON", "ServiceInfo", false, 0},
        {"cut short", R"({"ServiceInfo":[{"id":1)", false, 0},
        {"not an object", "[]", false, 0},
        {"no list", R"({"Service":[]})", false, 0},
        {"list not an array", R"({"ServiceInfo":{}})", false, 0},
        {"empty list", R"({"ServiceInfo":[]})", true, 0},
        {"entries of the wrong kind", R"({"ServiceInfo":[1,"x",null,[]]})", true, 0},
        {"members as text", R"({"ServiceInfo":[{"id":"7","ip":"1.2.3.4","port":"80","type":"3"}]})", true, 0},
        {"a member missing", R"({"ServiceInfo":[{"id":7,"ip":"1.2.3.4","type":3}]})", true, 0},
        {"port out of range", R"({"ServiceInfo":[{"id":7,"ip":"1.2.3.4","port":65536,"type":3},)"
                              R"({"id":7,"ip":"1.2.3.4","port":-1,"type":3}]})", true, 0},
        {"id beyond int32", R"({"ServiceInfo":[{"id":4294967296,"ip":"1.2.3.4","port":1,"type":3}]})", true, 0},
        {"one good among bad", R"({"ServiceInfo":[{"id":7},{"id":8,"ip":"1.2.3.4","port":65535,"type":4}]})", true, 1},
        {"nested too deep", std::string(5000, '['), false, 0},
    };
    for (const json_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with three entries shows that a successful call replaces the old contents;
        // appending would give sizes that are 3 too large.
        std::vector<quorvex::switch_service> services(3);
        EXPECT_EQ(quorvex::switch_services_from_json(c.json, services), c.ok);
        // After a failure the contents of the vector are left unspecified by this test.
        if (c.ok) {
            EXPECT_EQ(services.size(), c.entries);
        }
    }

    // An address that is text but not readable does not drop the entry, unlike one with a missing
    // member. It comes through as 0xFFFFFFFF, the value inet_addr returns on failure, so callers
    // have to test for it.
    std::vector<quorvex::switch_service> services;
    ASSERT_TRUE(quorvex::switch_services_from_json(R"({"ServiceInfo":[{"id":8,"ip":"nowhere","port":1,"type":4}]})",
                                                   services));
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].ip, 0xFFFFFFFFu) << "an unreadable address is one the caller skips";
}

TEST(SwitchoverMessages, GetHeartBeatPutsTheKindBeforeTheIdOnTheWire)
{
    SIPCCMsg_OneKeySwitch_GetHeartBeat m;
    m.InvokeId = "7";
    m.HeartBeatServerIP = inet_addr("10.0.0.1");
    m.HeartBeatServerPort = htons(9000);
    m.HeartBeatServerBackupIP = inet_addr("10.0.0.2");
    m.HeartBeatServerBackupPort = htons(9001);
    m.ServiceType = 200;
    m.ServiceID = 5;
    // The kind, 200 or C8, comes before the id 5 here, while the reply GetHeartBeatConf carries
    // the id first. Decoding this order into the reply's layout would swap the two values. Dump
    // lists the id first, whatever the wire order.
    const std::string bytes("\x2F\0\0\0" "\x9F\x02\0\0" "7\0"
                            "\x0A\0\0\x01" "\x23\x28" "\x0A\0\0\x02" "\x23\x29"
                            "\xC8\0\0\0" "\x05\0\0\0",
                            30);
    EXPECT_EQ(encode(m), bytes);
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_OneKeySwitch_GetHeartBeat\n"
              "InvokeId                  = 7\n"
              "HeartBeatServerIP         = 10.0.0.1\n"
              "HeartBeatServerPort       = 9000\n"
              "HeartBeatServerBackupIP   = 10.0.0.2\n"
              "HeartBeatServerBackupPort = 9001\n"
              "ServiceID                 = 5\n"
              "ServiceType               = 200");

    SIPCCMsg_OneKeySwitch_GetHeartBeat back;
    ASSERT_TRUE(decode(back, bytes));
    EXPECT_EQ(back.ServiceType, 200);
    EXPECT_EQ(back.ServiceID, 5);
    // At 26 bytes the kind is complete but the id is missing. Unlike the reply, this request has
    // no point where it may end early.
    EXPECT_FALSE(decode_cut(back, bytes, 26)) << "no optional tail";

    // Release must return each encoded field to its fresh value, whatever the failed decode just
    // above left behind.
    back.ReleaseBuffers();
    EXPECT_EQ(encode(back), encode(SIPCCMsg_OneKeySwitch_GetHeartBeat()));
}

TEST(SwitchoverMessages, GetHeartBeatConfStopsAtEachGroup)
{
    struct cut_case {
        size_t length;
        int32_t serviceID;
        int32_t heartBeatServerID;
        int32_t operationMode;
    };
    // The reply may end after the addresses (22), the service pair (30), the server ids (38) or
    // the mode (42). Groups that are absent read as zero, except operationMode, which is then 2;
    // the golden bytes carry 1 so that the two cases can be told apart.
    const cut_case cases[] = {{22, 0, 0, 2}, {30, 5, 0, 2}, {38, 5, 11, 2}, {42, 5, 11, 1}};
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_OneKeySwitch_GetHeartBeatConf m;
        ASSERT_TRUE(decode_cut(m, kGetHeartBeatConfBytes, c.length));
        EXPECT_EQ(m.InvokeId, "7");
        EXPECT_EQ(m.HeartBeatServerBackupPort, htons(9001));
        EXPECT_EQ(m.ServiceID, c.serviceID);
        EXPECT_EQ(m.HeartBeatServerID, c.heartBeatServerID);
        EXPECT_EQ(m.operationMode, c.operationMode);
    }
    // Each cut lands inside a field: 9 in InvokeId, 21 in the backup port, and 25, 33 and 41 one
    // byte short of the first integer of an optional group. A group that has begun must not be
    // mistaken for an absent one.
    for (size_t length : {9u, 21u, 25u, 33u, 41u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_OneKeySwitch_GetHeartBeatConf m;
        EXPECT_FALSE(decode_cut(m, kGetHeartBeatConfBytes, length));
    }
}

TEST(SwitchoverMessages, GetHeartBeatConfReleaseKeepsTheOperationMode)
{
    SIPCCMsg_OneKeySwitch_GetHeartBeatConf m;
    ASSERT_TRUE(decode(m, kGetHeartBeatConfBytes));
    EXPECT_EQ(encode(m), kGetHeartBeatConfBytes);
    m.ReleaseBuffers();
    EXPECT_EQ(m.InvokeId, "");
    EXPECT_EQ(m.HeartBeatServerIP, 0u);
    EXPECT_EQ(m.HeartBeatServerBackupPort, 0);
    EXPECT_EQ(m.ServiceType, 0);
    EXPECT_EQ(m.HeartBeatServerBackupID, 0);
    // The mode survives the release with its decoded value 1 instead of going back to 2, so a
    // released object is not equal to a fresh one.
    EXPECT_EQ(m.operationMode, 1);
}

TEST(SwitchoverMessages, ClientHeartBeatEncodesToItsBytes)
{
    SIPCCMsg_OneKeySwitch_ClientHeartBeat m;
    m.agentAccount = "1001";
    m.managerID = "m1";
    // Four different bytes make the order visible: 0x01020304 goes out as 04 03 02 01. The -2
    // below takes two bytes, FE FF, and the flag one.
    m.extraValue1 = 0x01020304;
    m.extraValue2 = -2;
    m.extraFlag1 = 7;
    m.acdServerId = 5;
    m.service1Id = 31;
    m.service2Id = 41;
    m.service3Id = -1;
    m.departmentName = "sales";
    EXPECT_EQ(encode(m), kClientHeartBeatBytes);
    EXPECT_EQ(m.Dump(), "");

    // Ending right after service3Id is allowed, and departmentName then stays empty.
    SIPCCMsg_OneKeySwitch_ClientHeartBeat cut;
    ASSERT_TRUE(decode_cut(cut, kClientHeartBeatBytes, 40));
    EXPECT_EQ(cut.service3Id, -1);
    EXPECT_EQ(cut.departmentName, "");

    SIPCCMsg_OneKeySwitch_ClientHeartBeat full;
    ASSERT_TRUE(decode(full, kClientHeartBeatBytes));
    EXPECT_EQ(encode(full), kClientHeartBeatBytes);

    // Cuts at 12 and 43 leave a text without its terminator, 22 splits the two-byte extraValue2,
    // and 39 is one byte short of service3Id. Only offset 40 is a valid early end.
    for (size_t length : {12u, 22u, 39u, 43u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_OneKeySwitch_ClientHeartBeat m2;
        EXPECT_FALSE(decode_cut(m2, kClientHeartBeatBytes, length));
    }
}

TEST(SwitchoverMessages, NotifyMsgCarriesItsParameters)
{
    // With a count of zero no parameter records follow, and msgType comes right after it: 8 + 4 +
    // 4 + 2 + 6 = 24 bytes.
    const std::string no_params("\x2F\0\0\0" "\x3C\x03\0\0" "inv\0" "\0\0\0\0" "3\0" "hello\0", 24);
    SIPCCMsg_OneKeySwitch_NotifyMsg bare;
    ASSERT_TRUE(decode(bare, no_params));
    EXPECT_TRUE(bare.params.empty());
    EXPECT_EQ(bare.msgType, "3");
    EXPECT_EQ(bare.msgContent, "hello");
    EXPECT_EQ(encode(bare), no_params);

    // Each parameter is a name, a value count and that many texts. Both counts have their high
    // byte first, so 00 00 00 02 means 2, unlike the little-endian header. The literal must be
    // split after \x02, because the following a is a hex digit and would join the escape.
    const std::string one_param("\x2F\0\0\0" "\x3C\x03\0\0" "inv\0"
                                "\0\0\0\x01" "k\0" "\0\0\0\x02" "a\0" "bc\0"
                                "3\0" "hi\0",
                                32);
    SIPCCMsg_OneKeySwitch_NotifyMsg m;
    ASSERT_TRUE(decode(m, one_param));
    ASSERT_EQ(m.params.size(), 1u);
    EXPECT_EQ(m.params[0].paramName, "k");
    ASSERT_EQ(m.params[0].values.size(), 2u);
    EXPECT_EQ(m.params[0].values[1].value, "bc");
    EXPECT_EQ(m.msgContent, "hi");
    EXPECT_EQ(m.EncodedLength(), 32);
    EXPECT_EQ(encode(m), one_param);
    EXPECT_EQ(m.Dump(), "");

    std::string huge_count = one_param;
    // Offset 12 is the high byte of the parameter count, behind the 8-byte header and "inv" with
    // its terminator. The decoder has to give up when the bytes run out, without relying on the
    // count being realistic.
    huge_count[12] = '\x7F';  // parameter count 0x7F000001
    SIPCCMsg_OneKeySwitch_NotifyMsg n;
    EXPECT_FALSE(decode(n, huge_count)) << "records run into the texts behind them";

    std::string huge_values = one_param;
    // Offset 18 is the high byte of the value count that follows the name "k".
    huge_values[18] = '\x7F';  // value count 0x7F000002
    EXPECT_FALSE(decode(n, huge_values));

    // 14 and 19 split the two counts, while 25 and 30 cut into the texts "bc" and "hi".
    for (size_t length : {14u, 19u, 25u, 30u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_OneKeySwitch_NotifyMsg cut;
        EXPECT_FALSE(decode_cut(cut, one_param, length));
    }
}

TEST(SwitchoverMessages, SmallMessagesRoundTrip)
{
    SIPCCMsg_OneKeySwitch_NotifyMsgConf answer;
    answer.invokeID = "inv";
    EXPECT_EQ(encode(answer), std::string("\x2F\0\0\0" "\x3D\x03\0\0" "inv\0", 12));
    EXPECT_EQ(answer.Dump(), "");

    SIPCCMsg_OneKeySwitch_ClientHeartBeatConf beat_answer;
    const std::string beat_answer_bytes("\x2F\0\0\0" "\x16\x02\0\0" "ok\0", 11);
    ASSERT_TRUE(decode(beat_answer, beat_answer_bytes));
    EXPECT_EQ(beat_answer.extraText1, "ok");
    EXPECT_EQ(beat_answer.Dump(), "");

    // The two integers named here are of different width: extraValue2 takes two bytes and
    // extraValue4 four, so the total is 8 + 2 + 4 + 2 + 4 + 4 = 24.
    const std::string switch_bytes("\x2F\0\0\0" "\xC8\x02\0\0" "x\0" "\x01\0\0\0" "\x02\0" "\x03\0\0\0" "\x04\0\0\0", 24);
    SIPCCMsg_OneKeySwitch_SwitchService order;
    ASSERT_TRUE(decode(order, switch_bytes));
    EXPECT_EQ(order.extraText1, "x");
    EXPECT_EQ(order.extraValue2, 2);
    EXPECT_EQ(order.extraValue4, 4);
    EXPECT_EQ(encode(order), switch_bytes);
    // Byte 20 is exactly where extraValue4 would start, and even this clean field boundary is
    // refused.
    EXPECT_FALSE(decode_cut(order, switch_bytes, 20)) << "no optional tail";
    EXPECT_EQ(order.Dump(), "");
}
