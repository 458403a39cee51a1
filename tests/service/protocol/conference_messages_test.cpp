/*
 * Checks the wire form of the conference, talking-agent and monitoring messages. Filled messages
 * must encode to byte vectors written by hand, and the same vectors are decoded whole, at the
 * lengths where an optional tail may be missing, and at cuts that must be refused. A field behind
 * an accepted stop point has to keep its default. The later tests cover encoded lengths, the
 * defaults of fresh messages and the text dumps.
 */
#include "service/protocol/conference_messages.h"

#include "service/protocol/message_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

namespace {

// Each vector is written out by hand; comments give the fields in wire order.

// class 7, type 690: "a1", "L1", "t3", conferenceType 2, "m", then [p=udp/rtp,c=G729].
const std::string kClientConferenceStart = std::string(
    "\x07\0\0\0" "\xB2\x02\0\0"
    "a1\0" "L1\0" "t3\0" "\x02\0\0\0" "m\0"
    "\0\0\0\x02" "p\0" "udp/rtp\0" "c\0" "G729\0",
    44);
// Length up to the optional list: 8 bytes of class and type, three 3-byte strings, 4 for
// conferenceType and 2 for "m" make 23. The list takes the other 21 of the 44 bytes.
constexpr size_t kClientConferenceStartFixed = 23;

// class 2, type 691: "a1", "L1", ConferencePort 8000 (little-endian), "P", "Q", then [p=udp/rtp].
const std::string kAcdConferenceStart = std::string(
    "\x02\0\0\0" "\xB3\x02\0\0"
    "a1\0" "L1\0" "\x40\x1F" "P\0" "Q\0"
    "\0\0\0\x01" "p\0" "udp/rtp\0",
    34);
// 8 for the head, 3 and 3 for the names, 2 for the port and 2 and 2 for the party lines make 20,
// where the list starts.
constexpr size_t kAcdConferenceStartFixed = 20;

// class 2, type 702: "a1", "L1", "t3", conferenceType 1, "m", bSucc 1, ConferencePort 8000 in its
// 4-byte slot, "P", "Q".
const std::string kConferenceStartConf = std::string(
    "\x02\0\0\0" "\xBE\x02\0\0"
    "a1\0" "L1\0" "t3\0" "\x01\0\0\0" "m\0" "\x01" "\x40\x1F\0\0" "P\0" "Q\0",
    32);

// class 7, type 352: ip 10.0.0.7, port 9000, "sup", then "s1", "d2".
const std::string kMonitRequest = std::string(
    "\x07\0\0\0" "\x60\x01\0\0"
    "\x0A\0\0\x07" "\x23\x28" "sup\0"
    "s1\0" "d2\0",
    24);

// class 7, type 353: bAllow 1; "s1", "d2", bSucc 1, "c9"; "L", [p=udp], gateway WAN 1.2.3.4,
// gateway LAN 192.168.0.1, ear-talk 10.0.0.9 port 7000.
const std::string kMonitRequestConf = std::string(
    "\x07\0\0\0" "\x61\x01\0\0"
    "\x01"
    "s1\0" "d2\0" "\x01" "c9\0"
    "L\0" "\0\0\0\x01" "p\0" "udp\0" "\x01\x02\x03\x04" "\xC0\xA8\0\x01" "\x0A\0\0\x09" "\x1B\x58",
    45);

}  // namespace

TEST(ConferenceMessages, ClientConferenceStartBytes)
{
    SIPCCMsg_Client_ConferenceStart m;
    m.firstName = "a1";
    m.firstLineNo = "L1";
    m.thirdName = "t3";
    m.conferenceType = 2;
    m.managerid = "m";
    // Pairs go out in the order they are added, so swapping these two calls would change the
    // bytes. The pair count in front of them is big-endian, unlike conferenceType.
    m.audioStreamDescription.Add("p", "udp/rtp");
    m.audioStreamDescription.Add("c", "G729");
    EXPECT_EQ(encoded(m), kClientConferenceStart);

    SIPCCMsg_Client_ConferenceStart full;
    ASSERT_TRUE(decode_exact(full, kClientConferenceStart, kClientConferenceStart.size()));
    // Encoding the decoded message again checks the fields together, including the order of the
    // pairs.
    EXPECT_EQ(encoded(full), kClientConferenceStart);

    // A frame that stops right before the list is accepted and leaves the list empty.
    SIPCCMsg_Client_ConferenceStart without_list;
    ASSERT_TRUE(decode_exact(without_list, kClientConferenceStart, kClientConferenceStartFixed));
    EXPECT_EQ(without_list.managerid, "m");
    EXPECT_EQ(without_list.conferenceType, 2);
    EXPECT_TRUE(without_list.audioStreamDescription.Empty());

    // The cuts fall after the head, inside firstName, one byte short of conferenceType, before the
    // NUL of managerid, inside the pair count, inside "udp/rtp" and before the last NUL. Length 23
    // is missing here because it is a valid end.
    expect_malformed_cuts(SIPCCMsg_Client_ConferenceStart(), kClientConferenceStart, {8, 10, 20, 22, 25, 30, 43});
}

TEST(ConferenceMessages, AcdConferenceStartCarriesThePortLittleEndian)
{
    SIPCCMsg_ACD_ConferenceStart m;
    m.firstName = "a1";
    m.firstLineNo = "L1";
    // Given in host order and written low byte first: 8000 is 0x1F40 and goes out as 40 1F. The
    // monitoring messages below hold their ports in network order instead.
    m.ConferencePort = 8000;
    m.thePartyLineNo = "P";
    m.theOtherPartyLineNo = "Q";
    m.audioStreamDescription.Add("p", "udp/rtp");
    EXPECT_EQ(encoded(m), kAcdConferenceStart);

    SIPCCMsg_ACD_ConferenceStart full;
    ASSERT_TRUE(decode_exact(full, kAcdConferenceStart, kAcdConferenceStart.size()));
    EXPECT_EQ(full.ConferencePort, 8000);
    EXPECT_EQ(full.audioStreamDescription.GetValue("p"), "udp/rtp");

    SIPCCMsg_ACD_ConferenceStart without_list;
    ASSERT_TRUE(decode_exact(without_list, kAcdConferenceStart, kAcdConferenceStartFixed));
    EXPECT_EQ(without_list.theOtherPartyLineNo, "Q");
    EXPECT_TRUE(without_list.audioStreamDescription.Empty());

    // 15 splits the port, 17 and 19 leave a party line without its NUL, 22 splits the pair count,
    // and 27 and 33 end inside the value "udp/rtp". Length 20 is the valid stop.
    expect_malformed_cuts(SIPCCMsg_ACD_ConferenceStart(), kAcdConferenceStart, {15, 17, 19, 22, 27, 33});
}

TEST(ConferenceMessages, ConferenceStartConfPortSlot)
{
    SIPCCMsg_ACD_ConferenceStartConf m;
    m.firstName = "a1";
    m.firstLineNo = "L1";
    m.thirdName = "t3";
    m.conferenceType = 1;
    m.managerid = "m";
    // The port has the same low-byte-first order as in the start message, but here it sits in a
    // 4-byte slot, so 8000 becomes 40 1F 00 00.
    m.ConferencePort = 8000;
    m.thePartyLineNo = "P";
    m.theOtherPartyLineNo = "Q";
    EXPECT_EQ(encoded(m), kConferenceStartConf);

    // Whatever the filler holds, the reader takes the first two bytes; the writer sends zeros.
    std::string dirty = kConferenceStartConf;
    // The slot covers bytes 24 to 27: 8 for the head, 9 for three strings, 4 for conferenceType, 2
    // for managerid and 1 for bSucc come before it. Bytes 26 and 27 are its filler.
    dirty[26] = '\xAA';
    dirty[27] = '\xBB';
    SIPCCMsg_ACD_ConferenceStartConf d;
    ASSERT_TRUE(decode_exact(d, dirty, dirty.size()));
    EXPECT_EQ(d.ConferencePort, 8000);
    EXPECT_EQ(d.bSucc, 1);
    EXPECT_EQ(d.theOtherPartyLineNo, "Q");
    // Decoding does not keep the filler, so a dirty frame encodes back to the clean one.
    EXPECT_EQ(encoded(d), kConferenceStartConf);

    // No optional tail: every cut is malformed, also one inside the slot's filler.
    expect_malformed_cuts(SIPCCMsg_ACD_ConferenceStartConf(), kConferenceStartConf, {21, 23, 24, 26, 27, 28, 31});
}

TEST(ConferenceMessages, MonitRequestStopPoints)
{
    SIPCCMsg_Client_MonitRequest m;
    // Address and port are stored as they go on the wire, so 9000, which is 0x2328, is written 23
    // 28. A reader of the field needs ntohs.
    m.ip = inet_addr("10.0.0.7");
    m.port = htons(9000);
    m.agentName = "sup";
    m.agentName_Src = "s1";
    m.agentName_Dest = "d2";
    EXPECT_EQ(encoded(m), kMonitRequest);

    struct cut_case {
        size_t length;
        const char* src;
        const char* dest;
    };
    // 18 is the end of the first group: 8 for the head, 4 for ip, 2 for port and 4 for "sup". The
    // two names form the second group and stay empty when it is absent.
    for (const cut_case& c : {cut_case{18, "", ""}, cut_case{24, "s1", "d2"}}) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Client_MonitRequest d;
        ASSERT_TRUE(decode_exact(d, kMonitRequest, c.length));
        EXPECT_EQ(d.ip, inet_addr("10.0.0.7"));
        EXPECT_EQ(ntohs(d.port), 9000);
        EXPECT_EQ(d.agentName, "sup");
        EXPECT_EQ(d.agentName_Src, c.src);
        EXPECT_EQ(d.agentName_Dest, c.dest);
    }
    // Within a group every field is taken as present: a cut after agentName_Src is malformed.
    expect_malformed_cuts(SIPCCMsg_Client_MonitRequest(), kMonitRequest, {8, 11, 13, 17, 20, 21, 23});
}

TEST(ConferenceMessages, MonitRequestConfStopPoints)
{
    SIPCCMsg_Client_MonitRequestConf m;
    m.bAllow = 1;
    m.agentName_Src = "s1";
    m.agentName_Dest = "d2";
    m.bSucc = 1;
    m.CallId = "c9";
    m.firstLineNo = "L";
    // On the wire this list follows firstLineNo, and the three addresses and earTalkPort come
    // after it. The order of these assignments has no effect on the bytes.
    m.srcAsd.Add("p", "udp");
    m.gatewayWanI = inet_addr("1.2.3.4");
    m.gatewayLanIp = inet_addr("192.168.0.1");
    m.earTalkIp = inet_addr("10.0.0.9");
    m.earTalkPort = htons(7000);
    EXPECT_EQ(encoded(m), kMonitRequestConf);

    struct cut_case {
        size_t length;
        const char* src;
        int bSucc;
        const char* lineNo;
        size_t pairs;
        uint16_t earTalkPort;
    };
    // Three stop points: 9 after bAllow, 19 after the group that ends with CallId, and 45 after
    // the group from firstLineNo to earTalkPort. The first row also shows that bSucc is 0 until
    // its group arrives.
    const cut_case cases[] = {
        {9, "", 0, "", 0, 0},
        {19, "s1", 1, "", 0, 0},
        {45, "s1", 1, "L", 1, 7000},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Client_MonitRequestConf d;
        ASSERT_TRUE(decode_exact(d, kMonitRequestConf, c.length));
        EXPECT_EQ(d.bAllow, 1);
        EXPECT_EQ(d.agentName_Src, c.src);
        EXPECT_EQ(d.bSucc, c.bSucc);
        EXPECT_EQ(d.firstLineNo, c.lineNo);
        EXPECT_EQ(d.srcAsd.Pairs().size(), c.pairs);
        EXPECT_EQ(ntohs(d.earTalkPort), c.earTalkPort);
    }
    // Each group must be whole once it has begun: 15 stops before bSucc, 24 inside the pair count,
    // 33 inside gatewayWanI and 44 halfway through earTalkPort.
    expect_malformed_cuts(SIPCCMsg_Client_MonitRequestConf(), kMonitRequestConf, {8, 10, 15, 18, 20, 24, 30, 33, 44});
}

TEST(ConferenceMessages, TalkingAgentTailsKeepTheirDefaults)
{
    // class 7, type 350: "g1", then "r7".
    const std::string request("\x07\0\0\0" "\x5E\x01\0\0" "g1\0" "r7\0", 14);
    SIPCCMsg_Client_GetTalkingAgent r;
    r.Group = "g1";
    r.invokeID = "r7";
    EXPECT_EQ(encoded(r), request);
    SIPCCMsg_Client_GetTalkingAgent only_group;
    // 11 is the head plus "g1" with its NUL, so invokeID is absent and stays empty.
    ASSERT_TRUE(decode_exact(only_group, request, 11));
    EXPECT_EQ(only_group.Group, "g1");
    EXPECT_EQ(only_group.invokeID, "");

    // class 2, type 351: "a1,a2", then bEnd '1', then "r7".
    const std::string answer("\x02\0\0\0" "\x5F\x01\0\0" "a1,a2\0" "1" "r7\0", 18);
    struct cut_case {
        size_t length;
        uint8_t bEnd;
        const char* invokeID;
    };
    // Here each tail field has its own stop point, unlike the groups above: the list ends at 14,
    // bEnd at 15 and invokeID at 18. bEnd carries the character '1', not the number 1, and is 0
    // when absent.
    for (const cut_case& c : {cut_case{14, 0, ""}, cut_case{15, '1', ""}, cut_case{18, '1', "r7"}}) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_ACD_GetTalkingAgentConf d;
        ASSERT_TRUE(decode_exact(d, answer, c.length));
        EXPECT_EQ(d.theList, "a1,a2");
        EXPECT_EQ(d.bEnd, c.bEnd);
        EXPECT_EQ(d.invokeID, c.invokeID);
    }
    // 8 has no list at all, 12 stops inside it, and 16 and 17 leave invokeID without its NUL. An
    // optional field may be missing but not unfinished.
    expect_malformed_cuts(SIPCCMsg_ACD_GetTalkingAgentConf(), answer, {8, 12, 16, 17});
}

TEST(ConferenceMessages, EncodedLengths)
{
    struct size_row {
        const char* name;
        int32_t actual;
        int32_t stated;
    };
    // The first number in each sum is the fixed part: the 8-byte head, the fixed-width fields and
    // one NUL per string. What the lambda adds follows. Fields left alone are still written,
    // optional ones included.
    const size_row rows[] = {
        {"Client_ConferenceStart",
         sized<SIPCCMsg_Client_ConferenceStart>([](auto& m) {
             m.firstName = "abc";
             // The list takes 10 bytes: 4 for the count, 2 for "p" and 4 for "udp", NULs included.
             // An empty list still costs its 4-byte count, which is the last term in the
             // ACD_ConferenceStart row.
             m.audioStreamDescription.Add("p", "udp");
         }),
         16 + 3 + 10},
        {"ACD_ConferenceStartConf",
         sized<SIPCCMsg_ACD_ConferenceStartConf>([](auto& m) {
             m.thePartyLineNo = "ab";
             m.theOtherPartyLineNo = "c";
         }),
         23 + 3},
        {"ACD_ConferenceStart", sized<SIPCCMsg_ACD_ConferenceStart>([](auto& m) { m.firstLineNo = "12"; }), 14 + 2 + 4},
        {"Client_ConferenceEnd", sized<SIPCCMsg_Client_ConferenceEnd>([](auto& m) { m.managerid = "m1"; }), 16 + 2},
        {"ACD_ConferenceEnd", sized<SIPCCMsg_ACD_ConferenceEnd>([](auto& m) { m.firstName = "abc"; }), 10 + 3},
        {"ACD_UserLeaveConference", sized<SIPCCMsg_ACD_UserLeaveConference>([](auto& m) { m.joinName = "j"; }), 16 + 1},
        {"Client_GetTalkingAgent",
         sized<SIPCCMsg_Client_GetTalkingAgent>([](auto& m) {
             m.Group = "g1";
             m.invokeID = "r";
         }),
         10 + 3},
        {"ACD_GetTalkingAgentConf", sized<SIPCCMsg_ACD_GetTalkingAgentConf>([](auto& m) { m.theList = "a,b"; }), 11 + 3},
        {"Client_MonitRequest", sized<SIPCCMsg_Client_MonitRequest>([](auto& m) { m.agentName_Dest = "d"; }), 17 + 1},
        {"Client_MonitRequestConf",
         sized<SIPCCMsg_Client_MonitRequestConf>([](auto& m) {
             // 2 more for the text of CallId, and the list adds 4 + 2 + 5 = 11, for 41 bytes in
             // total.
             m.CallId = "c9";
             m.srcAsd.Add("c", "G729");
         }),
         28 + 2 + 11},
        // Four strings and nothing else.
        {"Client_StopMonit", sized<SIPCCMsg_Client_StopMonit>([](auto& m) { m.trunkDn = "8001"; }), 12 + 4},
        {"MonitorClearCall", sized<SIPCCMsg_MonitorClearCall>([](auto& m) { m.agentName_Dest = "x"; }), 10 + 1},
    };
    for (const size_row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.actual, r.stated);
    }
}

TEST(ConferenceMessages, DefaultsOfAFreshMessage)
{
    // The default of conferenceType depends on the message: -1 in the two client messages, 0 in
    // the ACD confirmation. Code that tests for an unset type cannot use one value for both.
    EXPECT_EQ(SIPCCMsg_Client_ConferenceStart().conferenceType, -1);
    EXPECT_EQ(SIPCCMsg_Client_ConferenceEnd().conferenceType, -1);
    EXPECT_EQ(SIPCCMsg_ACD_ConferenceStartConf().bSucc, 1);
    EXPECT_EQ(SIPCCMsg_ACD_ConferenceStartConf().conferenceType, 0);
    const SIPCCMsg_MonitorClearCall clear;
    EXPECT_EQ(clear.msgClass, 65);
    EXPECT_EQ(clear.msgType, 874);
}

TEST(ConferenceMessages, Dumps)
{
    SIPCCMsg_ACD_ConferenceStartConf conf;
    ASSERT_TRUE(decode_exact(conf, kConferenceStartConf, kConferenceStartConf.size()));
    // Names are padded to the longest one in the message, here the 19 letters of
    // theOtherPartyLineNo, so a longer new field would shift each line. The last line has no
    // newline.
    EXPECT_EQ(conf.Dump(),
              "SIPCCMsg_ACD_ConferenceStartConf\n"
              "firstName           = a1\n"
              "firstLineNo         = L1\n"
              "thirdName           = t3\n"
              "conferenceType      = 1\n"
              "managerid           = m\n"
              "bSucc               = 1\n"
              "ConferencePort      = 8000\n"
              "thePartyLineNo      = P\n"
              "theOtherPartyLineNo = Q");

    SIPCCMsg_ACD_ConferenceStart start;
    start.firstName = "a1";
    start.ConferencePort = 40000;  // a port above 32767 still prints as a port
    start.audioStreamDescription.Add("p", "udp/rtp");
    start.audioStreamDescription.Add("c", "G729");
    // Read as a signed 16-bit number, 40000 would print as -25536. An empty string leaves nothing
    // after "= ", so the space at the end of those lines is part of the expected text.
    EXPECT_EQ(start.Dump(),
              "SIPCCMsg_ACD_ConferenceStart\n"
              "firstName              = a1\n"
              "firstLineNo            = \n"
              "ConferencePort         = 40000\n"
              "thePartyLineNo         = \n"
              "theOtherPartyLineNo    = \n"
              "audioStreamDescription = [p=udp/rtp,c=G729]");

    SIPCCMsg_Client_MonitRequestConf monit;
    ASSERT_TRUE(decode_exact(monit, kMonitRequestConf, kMonitRequestConf.size()));
    // The dump lists srcAsd before firstLineNo, the reverse of their wire order. Addresses appear
    // in dotted form and the port in host order.
    EXPECT_EQ(monit.Dump(),
              "SIPCCMsg_Client_MonitRequestConf\n"
              "bAllow         = 1\n"
              "agentName_Src  = s1\n"
              "agentName_Dest = d2\n"
              "bSucc          = 1\n"
              "CallId         = c9\n"
              "srcAsd         = [p=udp]\n"
              "firstLineNo    = L\n"
              "gatewayWanI    = 1.2.3.4\n"
              "gatewayLanIp   = 192.168.0.1\n"
              "earTalkIp      = 10.0.0.9\n"
              "earTalkPort    = 7000");

    SIPCCMsg_ACD_GetTalkingAgentConf talking;
    talking.theList = "a1,a2";
    // Printed as a character, so the dump shows 1; as a number it would show 49.
    talking.bEnd = '1';
    talking.invokeID = "r7";
    EXPECT_EQ(talking.Dump(),
              "SIPCCMsg_ACD_GetTalkingAgentConf\n"
              "theList  = a1,a2\n"
              "bEnd     = 1\n"
              "invokeID = r7");

    SIPCCMsg_MonitorClearCall clear;
    clear.agentName = "sup";
    clear.agentName_Dest = "a7";
    EXPECT_EQ(clear.Dump(),
              "SIPCCMsg_MonitorClearCall\n"
              "agentName      = sup\n"
              "agentName_Dest = a7");
}
