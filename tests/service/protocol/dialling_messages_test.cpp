/*
 * Pins the wire format, size, defaults, reset behaviour and text dump of the dialling messages.
 * For the two large call requests a filled message, a list of byte groups and a list of views
 * describe the same fields in the same order; expect_golden receives the three together. Smaller
 * messages are covered by a size table and by short datagrams such as older peers send. The length
 * limits are tested through a fixture that redirects the logger into a string, so a refusal can be
 * checked by its log line as well as its result.
 */
#include "service/protocol/dialling_messages.h"

#include "call_messages_test_support.h"
#include "service/foundation/Logging.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <string>

using namespace call_messages_test;

namespace {

using MakeCall = SIPCCMsg_Client_AgentMakeCall;
using MakeCall2 = SIPCCMsg_Client_AgentMakeCall2;

// Sets the fields to distinct values where it can, so that two swapped fields show up in the
// bytes. Changing a value here means changing kMakeCallGroups and the expected dump as well.
MakeCall full_make_call()
{
    MakeCall m;
    m.callID = "c1";
    m.agentID = "a1";
    m.targetType = 1;
    m.targetPosition = "800";
    m.calledNum = "13900";
    m.corporationName = "co";
    m.callerNoForSend = "010";
    m.curVersion = "v1";
    m.userLineNo = "L1";
    // Addresses and the ports set through htons are held in network order and go out byte for
    // byte: port 4000 is 0x0FA0 and appears as 0F A0.
    m.userLineIp = inet_addr("10.0.0.2");
    m.userLinePort = htons(4000);
    m.wpAgentID = "w";
    m.extraText1 = "x1";
    m.outdialPrefixNo = "9";
    m.sipBoardIP = inet_addr("10.0.0.3");
    m.sipBoardRtpPort = htons(5000);
    m.sipBoardRtcpPort = htons(5001);
    m.sipTransIP = inet_addr("10.0.0.4");
    m.sipTransRtpPort = htons(6000);
    m.sipTransRtcpPort = htons(6001);
    m.sipAgentPhoneIP1 = inet_addr("10.0.0.5");
    m.sipAgentPhoneRtpPort1 = htons(7000);
    m.sipAgentPhoneRtcpPort1 = htons(7001);
    // The setter is used because it checks the length and can refuse. EXPECT is needed instead of
    // ASSERT, since a fatal assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(m.SetUUIData("uu"));
    m.originalData = "od";
    m.comSymbol = "PC";
    m.toAcdOrUserState = 1;
    m.operatorsInfo = "op";
    m.managerId = "m1";
    m.mediaInfo.Add("c", "G729");
    // Four different bytes make the byte order visible: this field goes out as 01 02 03 04,
    // whereas toAcdOrUserState goes out with its low byte first.
    m.extraValue1 = 0x01020304;
    m.extraValue2 = 5;
    m.extraText2 = "e2";
    m.extraText3 = "e3";
    m.extraText4 = "e4";
    m.extraText5 = "e5";
    m.extraText6 = "e6";
    m.trunkProviderID = "tp";
    m.sipTrunkIP = "10.1.1.1";
    // Unlike the ports above, this one is held in host order and turned round when encoded: 5060
    // is 0x13C4 and appears as 13 C4.
    m.sipTrunkPort = 5060;
    m.departmentID = "d1";
    return m;
}

// The bytes of full_make_call(), group by group.
const std::vector<std::string> kMakeCallGroups = {
    bytes("\x07\0\0\0" "\x44\0\0\0"    // class 7, type 68
          "\x03\0\0\0" "c1\0"          // callID
          "\x03\0\0\0" "a1\0"          // agentID
          "\x01\0\0\0"                 // targetType
          "\x04\0\0\0" "800\0"         // targetPosition
          "\x06\0\0\0" "13900\0"       // calledNum
          "\x03\0\0\0" "co\0"),        // corporationName
    bytes("010\0"),                    // callerNoForSend
    bytes("v1\0"),                     // curVersion
    bytes("L1\0" "\x0A\0\0\x02" "\x0F\xA0"),  // userLineNo, userLineIp, userLinePort
    bytes("w\0"),                      // wpAgentID
    bytes("x1\0"),                     // extraText1
    bytes("9\0"),                      // outdialPrefixNo
    bytes("\x0A\0\0\x03" "\x13\x88" "\x13\x89"     // media board
          "\x0A\0\0\x04" "\x17\x70" "\x17\x71"     // media relay
          "\x0A\0\0\x05" "\x1B\x58" "\x1B\x59"),   // agent phone
    bytes("\x02" "uu"),                // UUIData: count byte, no NUL
    bytes("od\0"),                     // originalData
    bytes("PC\0"),                     // comSymbol
    bytes("\x01\0\0\0"),               // toAcdOrUserState
    bytes("op\0"),                     // operatorsInfo
    bytes("m1\0"),                     // managerId
    bytes("\0\0\0\x01" "c\0" "G729\0" "\x01\x02\x03\x04"),  // mediaInfo, extraValue1 in network order
    bytes("\0\0\0\x05" "e2\0" "e3\0" "e4\0"),               // extraValue2, extraText2..4
    bytes("e5\0"),
    bytes("e6\0"),
    bytes("tp\0" "10.1.1.1\0" "\x13\xC4"),  // trunk provider, address, port 5060
    bytes("d1\0"),                     // departmentID
};

// View i reads the fields whose bytes are in group i of kMakeCallGroups. Both lists have 20
// entries; a field added to one without the other shifts every later pair.
const std::vector<group_view<MakeCall>> kMakeCallViews = {
    [](const MakeCall& m) { return cat(m.callID, m.agentID, m.targetType, m.targetPosition, m.calledNum, m.corporationName); },
    [](const MakeCall& m) { return m.callerNoForSend; },
    [](const MakeCall& m) { return m.curVersion; },
    [](const MakeCall& m) { return cat(m.userLineNo, m.userLineIp, m.userLinePort); },
    [](const MakeCall& m) { return m.wpAgentID; },
    [](const MakeCall& m) { return m.extraText1; },
    [](const MakeCall& m) { return m.outdialPrefixNo; },
    [](const MakeCall& m) {
        // The nine values form a single group because their 24 bytes belong together: three times
        // an address of 4 bytes and two ports of 2.
        return cat(m.sipBoardIP, m.sipBoardRtpPort, m.sipBoardRtcpPort, m.sipTransIP, m.sipTransRtpPort,
                   m.sipTransRtcpPort, m.sipAgentPhoneIP1, m.sipAgentPhoneRtpPort1, m.sipAgentPhoneRtcpPort1);
    },
    [](const MakeCall& m) { return m.get_uui_data(); },
    [](const MakeCall& m) { return m.originalData; },
    [](const MakeCall& m) { return m.comSymbol; },
    [](const MakeCall& m) { return cat(m.toAcdOrUserState); },
    [](const MakeCall& m) { return m.operatorsInfo; },
    [](const MakeCall& m) { return m.managerId; },
    [](const MakeCall& m) { return cat(m.mediaInfo.ToString(), m.extraValue1); },
    [](const MakeCall& m) { return cat(m.extraValue2, m.extraText2, m.extraText3, m.extraText4); },
    [](const MakeCall& m) { return m.extraText5; },
    [](const MakeCall& m) { return m.extraText6; },
    [](const MakeCall& m) { return cat(m.trunkProviderID, m.sipTrunkIP, m.sipTrunkPort); },
    [](const MakeCall& m) { return m.departmentID; },
};

// The counterpart for the second request, whose fields and order differ; its uuiData is an
// ordinary counted string and needs no setter.
MakeCall2 full_make_call2()
{
    MakeCall2 m;
    m.callID = "c1";
    m.agentID = "a1";
    m.targetType = 1;
    m.targetPosition = "13800";
    m.uuiData = "u";
    m.corporationName = "co";
    m.callerNoForSend = "010";
    m.curVersion = "v2";
    m.invokeID = "i9";
    // 600 is 0x0258 and needs two bytes, so the expected 58 02 00 00 shows the low byte coming
    // first.
    m.usableTime = 600;
    m.lanIp = inet_addr("192.168.1.20");
    m.calledOperType = 2;
    m.wpAgentID = "w";
    m.callTransID = "t7";
    m.managerId = "m1";
    m.corpName = "cp";
    m.extPhoneNo = "801";
    m.recordFilePath = "/r";
    m.calleeAreaCode = "021";
    m.nickName = "nk";
    m.RecordMode = 1;
    m.extraFlag1 = 7;
    m.departmentID = "d1";
    m.extraFlag2 = 8;
    m.xnum = "x5";
    // A negative value checks the signed 16-bit form: -2 becomes FE FF, low byte first.
    m.extraShort = -2;
    m.mediaInfo.Add("p", "udp/rtp");
    m.extraText1 = "e1";
    m.extraText2 = "e2";
    m.trunkProviderID = "tp";
    m.sipTrunkIP = "10.1.1.1";
    m.sipTrunkPort = 5060;
    return m;
}

// Two kinds of string occur. The first fields carry a 4-byte count that includes the NUL, so
// "13800" has count 6; later ones, from callerNoForSend on, have only the NUL to end them. The
// mediaInfo count has its high byte first, unlike the string counts.
const std::vector<std::string> kMakeCall2Groups = {
    bytes("\x07\0\0\0" "\xF0\0\0\0"    // class 7, type 240
          "\x03\0\0\0" "c1\0"          // callID
          "\x03\0\0\0" "a1\0"          // agentID
          "\x01\0\0\0"                 // targetType
          "\x06\0\0\0" "13800\0"       // targetPosition
          "\x02\0\0\0" "u\0"           // uuiData
          "\x03\0\0\0" "co\0"          // corporationName
          "010\0" "v2\0" "i9\0"        // callerNoForSend, curVersion, invokeID
          "\x58\x02\0\0"),             // usableTime 600
    bytes("\xC0\xA8\x01\x14"),         // lanIp
    bytes("\x02\0\0\0"),               // calledOperType
    bytes("w\0"),                      // wpAgentID
    bytes("t7\0"),                     // callTransID
    bytes("m1\0" "cp\0"),              // managerId, corpName
    bytes("801\0"),                    // extPhoneNo
    bytes("/r\0"),                     // recordFilePath
    bytes("021\0"),                    // calleeAreaCode
    bytes("nk\0"),                     // nickName
    bytes("\x01\0\0\0"),               // RecordMode
    bytes("\x07"),                     // extraFlag1
    bytes("d1\0"),                     // departmentID
    bytes("\x08"),                     // extraFlag2
    bytes("x5\0"),                     // xnum
    bytes("\xFE\xFF"),                 // extraShort
    bytes("\0\0\0\x01" "p\0" "udp/rtp\0"),  // mediaInfo
    bytes("e1\0"),
    bytes("e2\0"),
    bytes("tp\0" "10.1.1.1\0" "\x13\xC4"),  // trunk provider, address, port 5060
};

// The same pairing as for the first request, again 20 views for 20 groups. The opening group runs
// up to usableTime, so a datagram must reach that far before the later groups come one by one.
const std::vector<group_view<MakeCall2>> kMakeCall2Views = {
    [](const MakeCall2& m) {
        return cat(m.callID, m.agentID, m.targetType, m.targetPosition, m.uuiData, m.corporationName,
                   m.callerNoForSend, m.curVersion, m.invokeID, m.usableTime);
    },
    [](const MakeCall2& m) { return cat(m.lanIp); },
    [](const MakeCall2& m) { return cat(m.calledOperType); },
    [](const MakeCall2& m) { return m.wpAgentID; },
    [](const MakeCall2& m) { return m.callTransID; },
    [](const MakeCall2& m) { return cat(m.managerId, m.corpName); },
    [](const MakeCall2& m) { return m.extPhoneNo; },
    [](const MakeCall2& m) { return m.recordFilePath; },
    [](const MakeCall2& m) { return m.calleeAreaCode; },
    [](const MakeCall2& m) { return m.nickName; },
    [](const MakeCall2& m) { return cat(m.RecordMode); },
    [](const MakeCall2& m) { return cat(int{m.extraFlag1}); },
    [](const MakeCall2& m) { return m.departmentID; },
    [](const MakeCall2& m) { return cat(int{m.extraFlag2}); },
    [](const MakeCall2& m) { return m.xnum; },
    [](const MakeCall2& m) { return cat(m.extraShort); },
    [](const MakeCall2& m) { return m.mediaInfo.ToString(); },
    [](const MakeCall2& m) { return m.extraText1; },
    [](const MakeCall2& m) { return m.extraText2; },
    [](const MakeCall2& m) { return cat(m.trunkProviderID, m.sipTrunkIP, m.sipTrunkPort); },
};

// Joins the first count groups into a datagram that ends on a group boundary. The count must not
// exceed the number of groups, as nothing checks it.
std::string prefix(const std::vector<std::string>& groups, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i) out += groups[i];
    return out;
}

// Collects log lines while a test runs.
class LogCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The captured text outlives a single test, so it is emptied before logging is redirected.
        lines().clear();
        // The callback gets a length with the text and uses it, so it does not depend on a
        // terminating NUL. It captures nothing and reaches the string through the static lines().
        quorvex::Logger::setOutput([](const char* text, int length) { lines().append(text, static_cast<size_t>(length)); });
    }
    void TearDown() override
    {
        // Installs a fresh writer to stdout, so later tests log there and no longer into the
        // captured string.
        quorvex::Logger::setOutput([](const char* text, int length) {
            std::fwrite(text, 1, static_cast<size_t>(length), stdout);
        });
    }
    // A function-local static is created on first use and shared by the fixture and the logger
    // callback, which has no fixture object to refer to.
    static std::string& lines()
    {
        static std::string captured;
        return captured;
    }
};

using UUIData = LogCapture;

}  // namespace

TEST(DiallingMessages, AgentMakeCallGoldenBytesAndStopPoints)
{
    // A failure here means that peers would see different bytes, or that a datagram ending early
    // would be read differently.
    expect_golden(full_make_call(), kMakeCallGroups, kMakeCallViews);
}

TEST(DiallingMessages, AgentMakeCallEndingWithTheCountByteReadsNoText)
{
    // The first eight groups end with the agent phone's ports. The single byte after them
    // announces five bytes of text that never come.
    const std::string wire = prefix(kMakeCallGroups, 8) + bytes("\x05");
    MakeCall m;
    ASSERT_TRUE(decode_exact(m, wire));
    EXPECT_EQ(m.sipAgentPhoneRtcpPort1, htons(7001));
    // The missing text is read as empty rather than as a failure, and the fields after it keep
    // their defaults, here -1.
    EXPECT_EQ(m.get_uui_data(), "");
    EXPECT_EQ(m.toAcdOrUserState, -1);
}

TEST(DiallingMessages, AgentMakeCall2GoldenBytesAndStopPoints)
{
    expect_golden(full_make_call2(), kMakeCall2Groups, kMakeCall2Views);
}

using MakeCall2Limit = LogCapture;

// The alias gives these checks a suite name of their own while they use the same log capture.
TEST_F(MakeCall2Limit, OverThirteenHundredBytesIsNotEncodedAndSaysSo)
{
    MakeCall2 m;
    // An empty message takes 75 bytes and each 'n' adds one, so 1225 characters bring it exactly
    // to 1300. Deriving the number from EncodedLength keeps the test right when a field is added.
    m.nickName = std::string(static_cast<size_t>(MakeCall2::kEncodedLengthLimit - m.EncodedLength()), 'n');
    ASSERT_EQ(m.EncodedLength(), 1300);
    // The limit itself is still allowed, and nothing is logged for it.
    EXPECT_EQ(encoded(m).size(), 1300u);

    EXPECT_EQ(lines(), "");

    // One more byte makes 1301. Encode then returns 0 and leaves the output pointer null, so a
    // caller has to look at the result before sending.
    m.nickName += 'n';
    std::unique_ptr<char[]> out;
    EXPECT_EQ(m.Encode(out), 0);
    EXPECT_FALSE(out);
    EXPECT_NE(lines().find("SIPCCMsg_Client_AgentMakeCall2 of 1301 bytes not encoded"), std::string::npos);
}

TEST(DiallingMessages, EncodedSizesOfEmptyMessages)
{
    // A row holds an empty message, its name, class, type and size. Empty fields still take space:
    // 4 bytes for a counted string, which then has no NUL, and 1 for a string ended by NUL. A new
    // field therefore changes the size even when unset. The shared pointers let one table hold
    // messages of different types.
    const size_case cases[] = {
        {std::make_shared<MakeCall>(), "SIPCCMsg_Client_AgentMakeCall", 7, 68, 95 + 4, true},
        {std::make_shared<MakeCall2>(), "SIPCCMsg_Client_AgentMakeCall2", 7, 240, 71 + 4, true},
        {std::make_shared<SIPCCMsg_ACD_AgentMakeCallConf>(), "SIPCCMsg_ACD_AgentMakeCallConf", 2, 88, 39, true},
        {std::make_shared<SIPCCMsg_UState_AgentMakeCallConf>(), "SIPCCMsg_UState_AgentMakeCallConf", 12, 71, 13, true},
        {std::make_shared<SIPCCMsg_ACD_CallUserConf>(), "SIPCCMsg_ACD_CallUserConf", 2, 93, 55, true},
        {std::make_shared<SIPCCMsg_ACD_CallUserFailed>(), "SIPCCMsg_ACD_CallUserFailed", 2, 115, 17, false},
        {std::make_shared<SIPCCMsg_Client_WebPSTNDial>(), "SIPCCMsg_Client_WebPSTNDial", 7, 300, 25, true},
        {std::make_shared<SIPCCMsg_Gateway_WebPSTNDialConf>(), "SIPCCMsg_Gateway_WebPSTNDialConf", 16, 485, 19, true},
        {std::make_shared<SIPCCMsg_Client_WebPSTNHangup_Temp>(), "SIPCCMsg_Client_WebPSTNHangup_Temp", 7, 842, 11, true},
        {std::make_shared<SIPCCMsg_Client_CheckAndCountForDail>(), "SIPCCMsg_Client_CheckAndCountForDail", 7, 866, 14, true},
        {std::make_shared<SIPCCMsg_DataCenter_CheckAndCountForDailConf>(), "SIPCCMsg_DataCenter_CheckAndCountForDailConf", 7,
         867, 21, true},
        {std::make_shared<SIPCCMsg_Client_DailResult>(), "SIPCCMsg_Client_DailResult", 7, 868, 12, true},
        {std::make_shared<SIPCCMsg_Client_CallingNumRelease>(), "SIPCCMsg_Client_CallingNumRelease", 7, 891, 11, true},
        {std::make_shared<SIPCCMsg_MakeCallViaClient>(), "SIPCCMsg_MakeCallViaClient", 65, 871, 11, true},
        {std::make_shared<SIPCCMsg_AreaQuery>(), "SIPCCMsg_AreaQuery", 40, 491, 17, true},
        {std::make_shared<SIPCCMsg_AreaAnswer>(), "SIPCCMsg_AreaAnswer", 40, 492, 14, true},
        {std::make_shared<SIPCCMsg_PhoneSearch_ExtNoInfo>(), "SIPCCMsg_PhoneSearch_ExtNoInfo", 24, 260, 13, true},
        {std::make_shared<SIPCCMsg_PhoneSearch_ExtNoInfoConf>(), "SIPCCMsg_PhoneSearch_ExtNoInfoConf", 24, 261, 12, true},
    };
    for (const size_case& c : cases) expect_size(c);
}

TEST(DiallingMessages, HeaderOnlyMessagesDecodeToDefaults)
{
    // Type 866 is 0x0362, hence 62 03. The same header is given to four messages of different
    // types and each accepts it, so decoding does not compare the type; picking the right message
    // for a datagram is up to the caller.
    const std::string header = bytes("\x07\0\0\0" "\x62\x03\0\0");  // class 7, type 866
    SIPCCMsg_Client_CheckAndCountForDail check;
    SIPCCMsg_DataCenter_CheckAndCountForDailConf conf;
    SIPCCMsg_Client_DailResult result;
    SIPCCMsg_Client_CallingNumRelease release;
    EXPECT_TRUE(decode_exact(check, header));
    EXPECT_TRUE(decode_exact(conf, header));
    EXPECT_TRUE(decode_exact(result, header));
    EXPECT_TRUE(decode_exact(release, header));
    // Widening the one-byte fields to int makes them compare as numbers rather than characters.
    EXPECT_EQ(cat(check.agentID, int{check.extraFlag}, conf.callerNum, int{conf.result}, conf.limitTime,
                  int{result.isEstablished}, release.callerNum),
              cat("", 0, "", 0, 0, 0, ""));

    SIPCCMsg_Client_WebPSTNHangup_Temp hangup;  // its three strings are not optional
    // Empty, the three strings would still need a NUL each, 3 bytes that a bare header lacks.
    EXPECT_FALSE(decode_exact(hangup, header));
}

TEST(DiallingMessages, OlderPeersLeaveTheTailAtItsDefaults)
{
    // A call confirmation that ends after lanIP.
    const std::string user_conf = bytes("\x02\0\0\0" "\x5D\0\0\0"  // class 2, type 93
                                        "\x03\0\0\0" "u1\0"        // userName
                                        "\0"                       // bCallFailed
                                        "\x0A\0\0\x09" "\x1F\x40"  // audioIP, audioPort 8000
                                        "\x02\0\0\0"               // failedCause
                                        "\xC0\xA8\0\x09");         // lanIP
    // With an empty userName the part up to lanIP is 27 bytes; "u1" and its NUL add 3. The check
    // guards the hand-written bytes before decoding relies on them.
    ASSERT_EQ(user_conf.size(), 27u + 3u);
    SIPCCMsg_ACD_CallUserConf conf;
    ASSERT_TRUE(decode_exact(conf, user_conf));
    EXPECT_EQ(conf.get_user_name(), "u1");
    // The default of bCallFailed is 1, as the reset test below shows, so reading 0 proves that the
    // byte was really taken from the datagram.
    EXPECT_EQ(conf.bCallFailed, 0);
    EXPECT_EQ(conf.failedCause, 2);
    // The datagram ends before these two, which therefore stay empty and zero without making the
    // decode fail.
    EXPECT_EQ(conf.invokeID, "");
    EXPECT_EQ(conf.unit, 0);

    // An area answer from a peer that predates the dial authorization: the number may be dialled.
    const std::string answer = bytes("\x28\0\0\0" "\xEC\x01\0\0" "city=021\0" "q1\0");
    SIPCCMsg_AreaAnswer area;
    ASSERT_TRUE(decode_exact(area, answer));
    EXPECT_EQ(area.strInvokeId, "q1");
    // Zero is what an answer without this field yields, so code reading it must treat zero as
    // permission.
    EXPECT_EQ(area.iDialAuthorize, 0);
}

TEST(DiallingMessages, ReleaseBuffersPutsTheAnswersBackToTheirDefaults)
{
    // Each field gets a value unlike its default, because a field left at its default could not
    // show whether it was reset.
    SIPCCMsg_ACD_AgentMakeCallConf agent_conf;
    agent_conf.callingState = 7;
    agent_conf.userNumInQueue = 2;
    agent_conf.audioIP = 1;
    agent_conf.audioPort = 2;
    agent_conf.calledParty = "a2";
    agent_conf.agentExtNo = "801";
    agent_conf.ReleaseBuffers();
    // callingState returns to 4, not 0, and agentExtNo keeps "801": ReleaseBuffers is a partial
    // reset, and a reused message can still carry old values.
    EXPECT_EQ(cat(agent_conf.callingState, agent_conf.userNumInQueue, agent_conf.audioIP, agent_conf.audioPort,
                  agent_conf.calledParty, agent_conf.agentExtNo),
              cat(4, 0, 0, 0, "", "801"));

    SIPCCMsg_UState_AgentMakeCallConf ustate_conf;
    ustate_conf.callingState = 2;
    ustate_conf.ReleaseBuffers();
    // The default state here is -1, unlike the 4 of the similar message above.
    EXPECT_EQ(ustate_conf.callingState, -1);

    SIPCCMsg_ACD_CallUserConf user_conf;
    user_conf.userName = "u1";
    user_conf.bCallFailed = 0;
    user_conf.audioIP = user_conf.sipBoardIP = user_conf.sipTransIP = 9;
    user_conf.audioPort = user_conf.sipBoardRtpPort = user_conf.sipBoardRtcpPort = 9;
    user_conf.sipTransRtpPort = user_conf.sipTransRtcpPort = 9;
    user_conf.failedCause = 3;
    user_conf.ReleaseBuffers();
    // After the reset the call counts as failed again, with bCallFailed at 1, while failedCause
    // keeps its 3. Code that reuses the message has to set the cause itself.
    EXPECT_EQ(cat(user_conf.userName, int{user_conf.bCallFailed}, user_conf.audioIP, user_conf.audioPort,
                  user_conf.sipBoardIP, user_conf.sipBoardRtpPort, user_conf.sipBoardRtcpPort, user_conf.sipTransIP,
                  user_conf.sipTransRtpPort, user_conf.sipTransRtcpPort, user_conf.failedCause),
              cat("", 1, 0, 0, 0, 0, 0, 0, 0, 0, 3));
}

// 255 is the largest count that one byte can state, so this is the longest text that can travel.
// The fixture alias also lets the test show that nothing is logged for it.
TEST_F(UUIData, UpTo255WireBytesTravelWithTheirCount)
{
    MakeCall m;
    ASSERT_TRUE(m.SetUUIData(std::string(255, 'u')));
    const std::string wire = encoded(m);
    // 8 header bytes, 24 for five empty counted strings and targetType, 2 for two empty strings, 7
    // for the user line, 3 for three more empty strings and 24 for addresses and ports make 68. A
    // field added before UUIData moves this offset.
    const size_t count_at = 68;  // the empty call's fields before UUIData
    // The cast matters where char is signed: the byte FF would otherwise compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(wire[count_at]), 255);
    EXPECT_EQ(wire.substr(count_at + 1, 255), std::string(255, 'u'));

    MakeCall back;
    ASSERT_TRUE(decode_exact(back, wire));
    EXPECT_EQ(back.get_uui_data(), std::string(255, 'u'));
    // Encoding the decoded message again gives identical bytes, so the fields after the long text
    // were also found at their right places.
    EXPECT_EQ(encoded(back), wire);
    EXPECT_EQ(lines(), "");
}

TEST_F(UUIData, LongerTextIsRefusedAndLogged)
{
    MakeCall m;
    ASSERT_TRUE(m.SetUUIData("keep"));
    EXPECT_FALSE(m.SetUUIData(std::string(256, 'u')));
    // A refused text leaves the earlier one in place; it is neither cut short nor cleared.
    EXPECT_EQ(m.get_uui_data(), "keep");
    EXPECT_NE(lines().find("ERROR"), std::string::npos);
    EXPECT_NE(lines().find("UUIData of 256 bytes refused"), std::string::npos);

    // The limit counts wire bytes: each of these characters takes 3 bytes here and 2 on the wire.
    std::string han;
    // 127 characters are 381 bytes in memory but 254 on the wire, so they fit. One more makes 256
    // and is refused, although a limit on memory bytes would have refused both.
    for (int i = 0; i < 127; ++i) han += "\xE5\xBC\xA0";
    EXPECT_TRUE(m.SetUUIData(han));
    EXPECT_FALSE(m.SetUUIData(han + "\xE5\xBC\xA0"));
    // Reading back gives the text in its original encoding, not in the form used on the wire.
    EXPECT_EQ(m.get_uui_data(), han);
    // An empty call takes 99 bytes, the count byte included, so only the 254 bytes of text are
    // added.
    EXPECT_EQ(m.EncodedLength(), 99 + 254);
}

// Tests the field type directly, without the setter that refuses long text first. Here the text is
// cut to what the count can state instead of being refused.
TEST(ByteCountedText, NeverWritesMoreThanItsCountCanSay)
{
    using quorvex::wire::byte_counted_text;
    const std::string text(300, 't');
    // size must already allow for the cut: 300 characters need 256 bytes, one for the count and
    // 255 for text. If size and write disagreed, a message would be left with a gap or run out of
    // room.
    std::string wire(byte_counted_text::size(text), '\0');
    ASSERT_EQ(wire.size(), 256u);
    quorvex::wire::writer w(wire.data(), wire.size());
    byte_counted_text::write(w, text);
    // No room left shows that write filled exactly what size had promised.
    EXPECT_EQ(w.room(), 0u);
    EXPECT_EQ(static_cast<unsigned char>(wire[0]), 255);
}

TEST(DiallingMessages, Dumps)
{
    // Lines follow an order of their own, not that of the wire, and names are padded to the
    // longest one. Ports appear as ordinary numbers, whichever byte order the field holds. The
    // extraText and extraValue fields are set in the message but do not appear. The spaces after
    // "Agent" belong to the padded text and the last line ends with a newline, so both must
    // survive editing.
    EXPECT_EQ(full_make_call().Dump(),
              "SIPCCMsg_Client_AgentMakeCall\n"
              "targetType             = Agent       \n"
              "callerNoForSend        = 010\n"
              "curVersion             = v1\n"
              "userLineNo             = L1\n"
              "userLineIp             = 10.0.0.2\n"
              "userLinePort           = 4000\n"
              "wpAgentID              = w\n"
              "outdialPrefixNo        = 9\n"
              "originalData           = od\n"
              "sipBoardIP             = 10.0.0.3\n"
              "sipBoardRtpPort        = 5000\n"
              "sipBoardRtcpPort       = 5001\n"
              "sipTransIP             = 10.0.0.4\n"
              "sipTransRtpPort        = 6000\n"
              "sipTransRtcpPort       = 6001\n"
              "sipAgentPhoneIP1       = 10.0.0.5\n"
              "sipAgentPhoneRtpPort1  = 7000\n"
              "sipAgentPhoneRtcpPort1 = 7001\n"
              "comSymbol              = PC\n"
              "operatorsInfo          = op\n"
              "toAcdOrUserState       = 1\n"
              "managerId              = m1\n"
              "callID                 = c1\n"
              "agentID                = a1\n"
              "targetPosition         = 800\n"
              "calledNum              = 13900\n"
              "corporationName        = co\n"
              "UUIData                = uu\n"
              "mediaInfo              = [c=G729]\n"
              "trunkProviderID        = tp\n"
              "sipTrunkIP             = 10.1.1.1\n"
              "sipTrunkPort           = 5060\n"
              "departmentID           = d1\n");

    SIPCCMsg_ACD_AgentMakeCallConf agent_conf;
    agent_conf.callingState = 7;
    agent_conf.userNumInQueue = 2;
    agent_conf.audioIP = inet_addr("10.0.0.9");
    agent_conf.audioPort = htons(8000);
    agent_conf.calledParty = "a2";
    agent_conf.lanIP = inet_addr("192.168.0.9");
    agent_conf.lanMainSockPort = htons(8001);
    agent_conf.agentExtNo = "801";
    // Set only to prove that the dump leaves it out.
    agent_conf.extraText1 = "hidden";
    // Here the text ends without a newline after calledParty, unlike the dump of the call request.
    // The spaces after the state name are again part of the expected text.
    EXPECT_EQ(agent_conf.Dump(),
              "SIPCCMsg_ACD_AgentMakeCallConf\n"
              "callingState    = AgentCalling_AgentRinging         \n"
              "userNumInQueue  = 2\n"
              "audioIP         = 10.0.0.9\n"
              "audioPort       = 8000\n"
              "lanIP           = 192.168.0.9\n"
              "lanMainSockPort = 8001\n"
              "agentExtNo      = 801\n"
              "calledParty     = a2");

    SIPCCMsg_DataCenter_CheckAndCountForDailConf count_conf;
    // Another field that must stay out of the dump although it has a value.
    count_conf.extraText = "hidden";
    count_conf.managerID = "m1";
    count_conf.agentID = "a1";
    count_conf.callerNum = "01088";
    count_conf.result = 1;
    // The largest 32-bit value shows that the field is printed unsigned; a signed print would give
    // -1.
    count_conf.limitTime = 0xFFFFFFFFu;
    EXPECT_EQ(count_conf.Dump(),
              "SIPCCMsg_DataCenter_CheckAndCountForDailConf\n"
              "agentID   = a1\n"
              "managerID = m1\n"
              "callerNum = 01088\n"
              "result    = 1\n"
              "limitTime = 4294967295");
}
