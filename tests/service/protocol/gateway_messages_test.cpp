/*
 * Checks the gateway messages against byte strings written by hand: encoding must give exactly
 * those bytes, and decoding them must give the fields back. A message may end after its mandatory
 * part or after any complete optional group, so the tests cut the golden bytes at those points and
 * expect the later fields to keep their defaults, while a cut elsewhere must be refused. The two
 * full_ builders and the two long byte constants describe the same messages and have to change
 * together. Dumps are compared as whole texts, including the fields they leave out.
 */
#include "service/protocol/gateway_messages.h"

#include "golden_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

// Replies that the agent's configuration record holds and decodes into.
static_assert(std::is_default_constructible_v<SIPCCMsg_Gateway_QueryGWLanInfoConf> &&
              std::is_copy_assignable_v<SIPCCMsg_Gateway_QueryGWLanInfoConf>);

namespace {

// Also compares the size promised by EncodedLength with the bytes really written, so each call
// through this helper guards both. If the exchanger gives no buffer, golden::encode returns an
// empty string and the size check reports it.
std::string encode(const SIPCCMessage& m)
{
    EXPECT_EQ(golden::encode(m).size(), static_cast<size_t>(m.EncodedLength()));
    return golden::encode(m);
}

// The prefix is copied into a heap block of just that size before decoding, so under ASan a
// decoder that reads past the cut is caught even though the full bytes exist elsewhere.
bool decode_cut(SIPCCMessage& m, const std::string& bytes, size_t length) { return golden::decode(m, bytes.substr(0, length)); }
bool decode(SIPCCMessage& m, const std::string& bytes) { return golden::decode(m, bytes); }

// Must stay in step with kQueryGWBytes. internationalCallUnallowed is set to 0 because a fresh
// message holds -1, so a decoder that skips the field is noticed.
SIPCCMsg_Client_QueryGW full_query()
{
    SIPCCMsg_Client_QueryGW m;
    m.corporationName = "co";
    m.departName = "d";
    m.calledNo = "9001";
    m.sPrefix = "0";
    m.sPhoneNum = "9001";
    m.sAreaCode = "10";
    m.iMatchResult = 1;
    m.internationalCallUnallowed = 0;
    m.iUseBackupTG = 1;
    m.TGRouteType = 2;
    m.operatorsInfo = "op";
    m.agentID = "a1";
    m.calloutByIAD = 1;
    m.haveCallerNoQuestion = 1;
    m.callerNoForSend = "555";
    m.gatewayName = "gw";
    return m;
}

// The numbers in the remarks are the offsets at which each group ends, and they are the cut
// lengths used below. The explicit 65 is needed because the text holds NULs. The literals are
// split on purpose: joined, "\0" and "555" would be read as the octal escape \055 followed by a 5.
// Integers are four bytes, low byte first, so 154 is 9A 00 00 00.
const std::string kQueryGWBytes("\x07\0\0\0" "\x9A\0\0\0"     // class 7, type 154
                                "co\0" "d\0" "9001\0"         // 18: mandatory part
                                "0\0" "9001\0" "10\0"         // 28: prefix, number, area code
                                "\x01\0\0\0"                  // 32: iMatchResult
                                "\0\0\0\0"                    // 36: internationalCallUnallowed
                                "\x01\0\0\0"                  // 40: iUseBackupTG
                                "\x02\0\0\0"                  // 44: TGRouteType
                                "op\0" "a1\0"                 // 50: operatorsInfo, agentID
                                "\x01\0\0\0"                  // 54: calloutByIAD
                                "\x01\0\0\0" "555\0"          // 62: caller number question and text
                                "gw\0",                       // 65: gatewayName
                                65);

// extPort takes the plain number 8080 and goes out as 1F 90, high byte first, so the coder
// converts it. The port fields of the LAN messages differ: they are assigned through htons. One
// text of the last group is not set here and appears in the bytes as a lone NUL.
SIPCCMsg_Gateway_QueryGWConf full_answer()
{
    SIPCCMsg_Gateway_QueryGWConf m;
    m.comSymbol = "cs";
    m.gwName = "gw1";
    m.newPhoneNo = "0:9001";
    m.gwPartNo = "p";
    m.dtmfEN = 1;
    m.agentID = "a1";
    m.gwAreaCode = "10";
    m.failedCause = "f";
    m.usedBackupTG = 1;
    m.calloutByIAD = 1;
    m.routeContent = "r";
    m.callerNoResult = 2;
    m.ManagerTel = "t";
    m.passThroughNo = "555";
    m.extText1 = "x";
    m.extPort = 8080;
    return m;
}

const std::string kQueryGWConfBytes("\x10\0\0\0" "\x94\0\0\0"            // class 16, type 148
                                    "cs\0" "gw1\0" "0:9001\0"            // 22: mandatory part
                                    "p\0"                                // 24: gwPartNo
                                    "\x01\0\0\0"                         // 28: dtmfEN
                                    "a1\0"                               // 31: agentID
                                    "10\0"                               // 34: gwAreaCode
                                    "f\0"                                // 36: failedCause
                                    "\x01\0\0\0"                         // 40: usedBackupTG
                                    "\x01\0\0\0" "r\0"                   // 46: calloutByIAD, routeContent
                                    "\x02\0\0\0" "t\0"                   // 52: callerNoResult, ManagerTel
                                    "555\0" "x\0" "\0" "\x1F\x90",       // 61: pass-through number, texts, port
                                    61);

// The length 4 counts the NUL after abc. The answer message has the same layout, so its test
// reuses these bytes with another type number.
const std::string kTestNetBytes("\x07\0\0\0" "\x9B\0\0\0" "\x04\0\0\0" "abc\0", 16);

}  // namespace

TEST(GatewayMessages, EncodedSizesOfFreshMessages)
{
    const SIPCCMsg_Client_QueryGW query;
    const SIPCCMsg_Gateway_QueryGWConf answer;
    const SIPCCMsg_Gateway_QueryGWLanInfoConf lan_info;
    const SIPCCMsg_Client_AgentTestNet test;
    const SIPCCMsg_Client_AgentTestNetConf test_answer;
    const SIPCCMsg_Client_LanPortApprize ports;
    const SIPCCMsg_Gateway_IsAgentLogin is_login;
    const SIPCCMsg_ACD_IsAgentLoginConf is_login_answer;
    // Holds pointers, so that messages of different types can share one table through their base
    // class; the objects must outlive the table.
    struct size_case {
        const char* name;
        const SIPCCMessage* message;
        int32_t size;
    };
    // A fresh message writes its optional groups too, with each empty NUL-ended text costing one
    // byte. QueryGW is 8 bytes of head, ten empty texts and six integers: 8 + 10 + 24 = 42.
    // AgentTestNet is 8 + 4 = 12, because an empty name is sent as a zero length with no NUL
    // behind it.
    const size_case cases[] = {
        {"QueryGW", &query, 42},
        {"QueryGWConf", &answer, 38},
        {"QueryGWLanInfoConf", &lan_info, 15},
        {"AgentTestNet", &test, 12},
        {"AgentTestNetConf", &test_answer, 12},
        {"LanPortApprize", &ports, 12},
        {"IsAgentLogin", &is_login, 16},
        {"IsAgentLoginConf", &is_login_answer, 24},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message->EncodedLength(), c.size);
        EXPECT_EQ(encode(*c.message).size(), static_cast<size_t>(c.size));
    }
}

TEST(GatewayMessages, QueryGWEncodesToItsBytes)
{
    EXPECT_EQ(encode(full_query()), kQueryGWBytes);
    SIPCCMsg_Client_QueryGW back;
    ASSERT_TRUE(decode(back, kQueryGWBytes));
    // Encoding the decoded message again compares the whole wire content at once, so a field that
    // was dropped or swapped while reading shows up without a check of its own.
    EXPECT_EQ(encode(back), kQueryGWBytes);
}

TEST(GatewayMessages, QueryGWStopsAtEachGroup)
{
    // One row gives the values a message must hold after the first length bytes. Columns beyond
    // the cut hold the defaults of a fresh message.
    struct cut_case {
        size_t length;
        const char* sAreaCode;
        int32_t iMatchResult;
        int32_t internationalCallUnallowed;
        int32_t iUseBackupTG;
        int32_t TGRouteType;
        const char* agentID;
        int32_t calloutByIAD;
        const char* callerNoForSend;
        const char* gatewayName;
    };
    // Each length is the end of a group. At 32 internationalCallUnallowed is still -1, meaning it
    // was not sent; at 36 it is 0, read from the wire. At 50 operatorsInfo and agentID arrive
    // together, and at 62 the caller number question arrives with its text, so no stop lies
    // between the members of those pairs.
    const cut_case cases[] = {
        {18, "", 0, -1, 0, 0, "", 0, "", ""},       {28, "10", 0, -1, 0, 0, "", 0, "", ""},
        {32, "10", 1, -1, 0, 0, "", 0, "", ""},     {36, "10", 1, 0, 0, 0, "", 0, "", ""},
        {40, "10", 1, 0, 1, 0, "", 0, "", ""},      {44, "10", 1, 0, 1, 2, "", 0, "", ""},
        {50, "10", 1, 0, 1, 2, "a1", 0, "", ""},    {54, "10", 1, 0, 1, 2, "a1", 1, "", ""},
        {62, "10", 1, 0, 1, 2, "a1", 1, "555", ""}, {65, "10", 1, 0, 1, 2, "a1", 1, "555", "gw"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        // A new object for each row, since values left from a longer cut would hide a field that
        // was not read.
        SIPCCMsg_Client_QueryGW m;
        ASSERT_TRUE(decode_cut(m, kQueryGWBytes, c.length));
        EXPECT_EQ(m.calledNo, "9001");
        EXPECT_EQ(m.sAreaCode, c.sAreaCode);
        EXPECT_EQ(m.iMatchResult, c.iMatchResult);
        EXPECT_EQ(m.internationalCallUnallowed, c.internationalCallUnallowed);
        EXPECT_EQ(m.iUseBackupTG, c.iUseBackupTG);
        EXPECT_EQ(m.TGRouteType, c.TGRouteType);
        EXPECT_EQ(m.agentID, c.agentID);
        EXPECT_EQ(m.calloutByIAD, c.calloutByIAD);
        EXPECT_EQ(m.callerNoForSend, c.callerNoForSend);
        EXPECT_EQ(m.gatewayName, c.gatewayName);
    }
    // Cuts inside a field: 10, 19, 46 and 64 leave a text without its NUL, while 30 and 56 fall in
    // the middle of an integer. The decoder must refuse these rather than treat the broken field
    // as absent.
    for (size_t length : {10u, 19u, 30u, 46u, 56u, 64u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_Client_QueryGW m;
        EXPECT_FALSE(decode_cut(m, kQueryGWBytes, length));
    }
}

TEST(GatewayMessages, QueryGWConfEncodesToItsBytesAndStopsAtEachGroup)
{
    EXPECT_EQ(encode(full_answer()), kQueryGWConfBytes);

    // Works like the table of the query test; dtmfEN is the column to watch, because its default
    // is 1000 and not 0.
    struct cut_case {
        size_t length;
        const char* gwPartNo;
        int32_t dtmfEN;
        const char* agentID;
        const char* failedCause;
        int32_t usedBackupTG;
        const char* routeContent;
        const char* ManagerTel;
        const char* passThroughNo;
        uint16_t extPort;
    };
    // The rows for 31 and 34 are alike because the field that ends at 34, gwAreaCode, has no
    // column; the second row still proves that a message may stop there. extPort reads back as
    // 8080 in host order.
    const cut_case cases[] = {
        {22, "", 1000, "", "", 0, "", "", "", 0},     {24, "p", 1000, "", "", 0, "", "", "", 0},
        {28, "p", 1, "", "", 0, "", "", "", 0},       {31, "p", 1, "a1", "", 0, "", "", "", 0},
        {34, "p", 1, "a1", "", 0, "", "", "", 0},     {36, "p", 1, "a1", "f", 0, "", "", "", 0},
        {40, "p", 1, "a1", "f", 1, "", "", "", 0},    {46, "p", 1, "a1", "f", 1, "r", "", "", 0},
        {52, "p", 1, "a1", "f", 1, "r", "t", "", 0},  {61, "p", 1, "a1", "f", 1, "r", "t", "555", 8080},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Gateway_QueryGWConf m;
        ASSERT_TRUE(decode_cut(m, kQueryGWConfBytes, c.length));
        EXPECT_EQ(m.newPhoneNo, "0:9001");
        EXPECT_EQ(m.gwPartNo, c.gwPartNo);
        EXPECT_EQ(m.dtmfEN, c.dtmfEN);
        EXPECT_EQ(m.agentID, c.agentID);
        EXPECT_EQ(m.failedCause, c.failedCause);
        EXPECT_EQ(m.usedBackupTG, c.usedBackupTG);
        EXPECT_EQ(m.routeContent, c.routeContent);
        EXPECT_EQ(m.ManagerTel, c.ManagerTel);
        EXPECT_EQ(m.passThroughNo, c.passThroughNo);
        EXPECT_EQ(m.extPort, c.extPort);
    }
    // Two of these cuts fall between whole fields, yet must fail because the group is unfinished:
    // 50 lies after callerNoResult but before ManagerTel, and 56 after passThroughNo but before
    // the texts and the port. The others break a text or a number, for example 60, which leaves
    // one byte of the port.
    for (size_t length : {12u, 23u, 26u, 42u, 50u, 56u, 60u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_Gateway_QueryGWConf m;
        EXPECT_FALSE(decode_cut(m, kQueryGWConfBytes, length));
    }
}

TEST(GatewayMessages, QueryGWConfDumpLeavesOutTheLastFourFields)
{
    // passThroughNo, the two texts after it and extPort are on the wire but not in the dump. The
    // message comes from full_answer, so most of them hold real values and their absence is not
    // due to being empty. There is no line feed after ManagerTel.
    EXPECT_EQ(full_answer().Dump(),
              "SIPCCMsg_Gateway_QueryGWConf\n"
              "comSymbol      = cs\n"
              "gwName         = gw1\n"
              "newPhoneNo     = 0:9001\n"
              "gwPartNo       = p\n"
              "dtmfEN         = 1\n"
              "agentID        = a1\n"
              "gwAreaCode     = 10\n"
              "failedCause    = f\n"
              "usedBackupTG   = 1\n"
              "calloutByIAD   = 1\n"
              "routeContent   = r\n"
              "callerNoResult = 2\n"
              "ManagerTel     = t");
}

TEST(GatewayMessages, LanInfoAnswerHasNoOptionalTail)
{
    const std::string bytes("\x10\0\0\0" "\x9F\0\0\0" "gw\0" "\xC0\xA8\x01\x02" "\x1F\x90", 17);
    SIPCCMsg_Gateway_QueryGWLanInfoConf m;
    ASSERT_TRUE(decode(m, bytes));
    // Address and port stay in network order in memory, which is why they are compared with
    // inet_addr and htons. The dump turns them into dotted and decimal form.
    EXPECT_EQ(m.lanIP, inet_addr("192.168.1.2"));
    EXPECT_EQ(m.lanPort, htons(8080));
    EXPECT_EQ(encode(m), bytes);
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_Gateway_QueryGWLanInfoConf\n"
              "gwName  = gw\n"
              "lanIP   = 192.168.1.2\n"
              "lanPort = 8080");
    // 11 is the end of gwName, a whole field, and must still fail: address and port are mandatory
    // here. 13 and 16 cut through the address and the port.
    for (size_t length : {11u, 13u, 16u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_Gateway_QueryGWLanInfoConf cut;
        EXPECT_FALSE(decode_cut(cut, bytes, length));
    }
}

TEST(GatewayMessages, NetworkTestAndItsAnswerShareOneLayout)
{
    SIPCCMsg_Client_AgentTestNet test;
    test.OppName = "abc";
    EXPECT_EQ(encode(test), kTestNetBytes);
    EXPECT_EQ(test.Dump(), "SIPCCMsg_Client_AgentTestNet\nOppName = abc");

    SIPCCMsg_Client_AgentTestNetConf answer;
    answer.OppName = "abc";
    std::string answer_bytes = kTestNetBytes;
    // Byte 4 is the low byte of the type number, which follows the four bytes of the class; 9B
    // becomes 9C and nothing else differs.
    answer_bytes[4] = '\x9C';  // type 156
    EXPECT_EQ(encode(answer), answer_bytes);
    EXPECT_EQ(answer.Dump(), "SIPCCMsg_Client_AgentTestNetConf\nOppName = abc");

    SIPCCMsg_Client_AgentTestNetConf back;
    ASSERT_TRUE(decode(back, answer_bytes));
    EXPECT_EQ(back.get_agent_id(), "abc");

    SIPCCMsg_Client_AgentTestNet empty;
    // A zero length is valid and ends the message: no NUL is expected behind it, and the name
    // reads as empty.
    ASSERT_TRUE(decode(empty, std::string("\x07\0\0\0" "\x9B\0\0\0" "\0\0\0\0", 12)));
    EXPECT_EQ(empty.get_agent_id(), "");
    EXPECT_EQ(empty.Dump(), "SIPCCMsg_Client_AgentTestNet\nOppName = ");
}

TEST(GatewayMessages, NetworkTestNameIsReadOnlyWithinItsBlock)
{
    struct block_case {
        const char* name;
        std::string bytes;
        bool ok;
        const char* agent;
    };
    const std::string head("\x07\0\0\0" "\x9B\0\0\0", 8);
    // The name is bounded by the block length and by the first NUL, whichever comes first. In the
    // first row six bytes are taken but only ab counts; in the second there is no NUL, so the
    // length alone ends the text. The length has to be checked against the bytes left before use:
    // 5 is refused when 4 remain, and 2147483647 would overflow a 32-bit sum with the current
    // offset. Refused input leaves the name empty.
    const block_case cases[] = {
        {"text stops at its NUL", head + std::string("\x06\0\0\0" "ab\0cd\0", 10), true, "ab"},
        {"block without a NUL", head + std::string("\x03\0\0\0" "abc", 7), true, "abc"},
        {"negative length", head + std::string("\xFF\xFF\xFF\xFF" "abc\0", 8), false, ""},
        {"length past the end", head + std::string("\x05\0\0\0" "abc\0", 8), false, ""},
        {"huge length", head + std::string("\xFF\xFF\xFF\x7F" "abc\0", 8), false, ""},
        {"no length", head, false, ""},
        {"cut length", head + std::string("\x04\0", 2), false, ""},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        SIPCCMsg_Client_AgentTestNet m;
        EXPECT_EQ(decode(m, c.bytes), c.ok);
        EXPECT_EQ(m.get_agent_id(), c.agent);
    }
}

TEST(GatewayMessages, LanPortsAreKeptByteForByte)
{
    // The two ports are copied without swapping, so 1F 90 in memory equals htons(8080), while the
    // dump prints 8080. Zero is an ordinary value for a port here.
    const std::string bytes("\x07\0\0\0" "\x9D\0\0\0" "\0\0" "\x1F\x90", 12);
    SIPCCMsg_Client_LanPortApprize m;
    ASSERT_TRUE(decode(m, bytes));
    EXPECT_EQ(m.lanTextPort, 0);
    EXPECT_EQ(m.lanAudioPort, htons(8080));
    EXPECT_EQ(encode(m), bytes);
    EXPECT_EQ(m.Dump(), "SIPCCMsg_Client_LanPortApprize\nlanTextPort  = 0\nlanAudioPort = 8080");
    EXPECT_FALSE(decode_cut(m, bytes, 10)) << "no optional tail";
}

TEST(GatewayMessages, IsAgentLoginStopsAtEachGroup)
{
    // The type is 0x0129, sent as 29 01. Stops are allowed at 11, 18 and 24, so invokeType belongs
    // with invokeId and connectPhoneNo with handleId.
    const std::string bytes("\x10\0\0\0" "\x29\x01\0\0"   // class 16, type 297
                            "a1\0"                        // 11
                            "\x03\0\0\0" "i9\0"           // 18
                            "555\0" "h\0",                // 24
                            24);
    SIPCCMsg_Gateway_IsAgentLogin m;
    m.agentID = "a1";
    m.invokeType = 3;
    m.invokeId = "i9";
    m.connectPhoneNo = "555";
    m.handleId = "h";
    EXPECT_EQ(encode(m), bytes);
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_Gateway_IsAgentLogin\n"
              "agentID        = a1\n"
              "invokeType     = 3\n"
              "invokeId       = i9\n"
              "connectPhoneNo = 555\n"
              "handleId       = h");

    SIPCCMsg_Gateway_IsAgentLogin only_agent;
    ASSERT_TRUE(decode_cut(only_agent, bytes, 11));
    EXPECT_EQ(only_agent.invokeId, "");
    SIPCCMsg_Gateway_IsAgentLogin no_phone;
    ASSERT_TRUE(decode_cut(no_phone, bytes, 18));
    EXPECT_EQ(no_phone.invokeId, "i9");
    EXPECT_EQ(no_phone.handleId, "");
    SIPCCMsg_Gateway_IsAgentLogin cut;
    // 14 leaves three of the four bytes of invokeType, and 21 leaves 555 without its NUL.
    EXPECT_FALSE(decode_cut(cut, bytes, 14));
    EXPECT_FALSE(decode_cut(cut, bytes, 21));
}

TEST(GatewayMessages, IsAgentLoginConfStopsAtEachGroupAndNamesItsValues)
{
    // The login flag is a single byte and belongs to the mandatory part. The next three numbers
    // and invokeId form one group that ends at 27, and handleId is a group of its own.
    const std::string bytes("\x02\0\0\0" "\x2A\x01\0\0"                          // class 2, type 298
                            "a1\0" "\x01"                                        // 12
                            "\x01\0\0\0" "\x02\0\0\0" "\x03\0\0\0" "i9\0"        // 27
                            "h\0",                                               // 29
                            29);
    SIPCCMsg_ACD_IsAgentLoginConf m;
    ASSERT_TRUE(decode(m, bytes));
    EXPECT_TRUE(m.bIsAgentLogin);
    EXPECT_EQ(encode(m), bytes);
    // agentState 1 and loginType 2 are printed as names, while invokeType stays a number.
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_ACD_IsAgentLoginConf\n"
              "agentID       = a1\n"
              "bIsAgentLogin = 1\n"
              "agentState    = 等待\n"
              "loginType     = LoginType_OnlyPSTN\n"
              "invokeType    = 3\n"
              "invokeId      = i9\n"
              "handleId      = h");

    SIPCCMsg_ACD_IsAgentLoginConf short_answer;
    ASSERT_TRUE(decode_cut(short_answer, bytes, 12));
    EXPECT_TRUE(short_answer.bIsAgentLogin);
    EXPECT_EQ(short_answer.agentState, 0);
    EXPECT_EQ(short_answer.loginType, 0);
    EXPECT_EQ(short_answer.invokeType, 0);
    EXPECT_EQ(short_answer.invokeId, "");
    EXPECT_EQ(short_answer.handleId, "");

    SIPCCMsg_ACD_IsAgentLoginConf no_handle;
    ASSERT_TRUE(decode_cut(no_handle, bytes, 27));
    EXPECT_EQ(no_handle.invokeId, "i9");
    EXPECT_EQ(no_handle.handleId, "");

    // 11 lacks the login flag, 16 ends after agentState in the middle of its group, and 26 and 28
    // lack the NUL of a text.
    for (size_t length : {11u, 16u, 26u, 28u}) {
        SCOPED_TRACE(length);
        SIPCCMsg_ACD_IsAgentLoginConf cut;
        EXPECT_FALSE(decode_cut(cut, bytes, length));
    }

    std::string not_one = bytes;
    // Offset 11 is the flag, behind the 8 bytes of head and the 3 of a1 with its NUL. Another
    // value does not make the message malformed: decoding succeeds and the flag is false.
    not_one[11] = '\x02';
    SIPCCMsg_ACD_IsAgentLoginConf odd;
    ASSERT_TRUE(decode(odd, not_one));
    EXPECT_FALSE(odd.bIsAgentLogin) << "only the byte 1 reads as true";
}
