/*
 * Checks the agent sign-in, sign-out and client report messages against bytes written out by hand.
 * Each layout is a list of groups, and a message may end after any group; joined, the groups are
 * the full encoding. The same list therefore serves encoding, decoding and the stop-point checks.
 * Most integers are little-endian, while addresses, ports and noAnswerTimeout are in network
 * order. Blocks carry a 4-byte length that counts the closing NUL, and plain texts have just the
 * NUL.
 */
#include "service/protocol/acd_signin_messages.h"

#include "service/protocol/golden_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

using golden::bytes;
using golden::decode;
using golden::encode;

namespace {

// The ACD sign-in, cut at its stop points: class 7, type 5, the two blocks, NAT type 99, the LAN
// address 192.168.1.20 and port 6000.
const std::vector<std::string> kAgentLogin = {
    bytes("\x07\0\0\0" "\x05\0\0\0" "\x05\0\0\0" "1001\0" "\x06\0\0\0" "sales\0"
          "\x63\0\0\0" "\xC0\xA8\x01\x14" "\x17\x70"),
    bytes("\x01\0\0\0" "555\0"),  // loginType, agentPhoneNo
    bytes("Ann\0"),               // nickName
    bytes("\x01\0\0\0"),          // iNeedDisposal
    bytes("\x02\0\0\0"),          // iLoginSuccMode
    bytes("c9\0" "h7\0"),         // connectPhoneNo, handleId
    bytes("801\0"),               // extNo
    bytes("g1\0"),                // SkillGroupID
    bytes("\0\0\0\0"),            // HaveHBtoACD
    bytes("\0" "\x01" "\x03"),    // audio, text chats, most chats
    bytes("\x04\0\0\0"),          // extraValue1
    bytes("\0\0\0\x1E"),          // noAnswerTimeout 30, network order
    bytes("e\0"),                 // extraText1
    bytes("\0"),                  // extraFlag1
};

// Builds the message whose encoding is kAgentLogin, so the two must be changed together. natType
// is not set, because the expected 99 is the default. HaveHBtoACD, the two allow flags,
// maxTXTDialogCount, noAnswerTimeout and extraFlag1 differ from their defaults, so an encoder that
// ignored them would be noticed.
SIPCCMsg_Client_AgentLogin full_agent_login()
{
    SIPCCMsg_Client_AgentLogin m;
    m.agentID = "1001";
    m.theDepartment = "sales";
    m.lanIP = inet_addr("192.168.1.20");
    // The member holds the port in network order, 0x17 0x70 for 6000. noAnswerTimeout below is
    // held in host order and turned round by the encoder.
    m.lanMainSockPort = htons(6000);
    m.loginType = 1;
    m.agentPhoneNo = "555";
    m.nickName = "Ann";
    m.iNeedDisposal = 1;
    m.iLoginSuccMode = 2;
    m.connectPhoneNo = "c9";
    m.handleId = "h7";
    m.extNo = "801";
    m.SkillGroupID = "g1";
    m.HaveHBtoACD = 0;
    m.allowAudioCall = false;
    m.allowTXTCall = true;
    m.maxTXTDialogCount = 3;
    m.extraValue1 = 4;
    m.noAnswerTimeout = 30;
    m.extraText1 = "e";
    m.extraFlag1 = 0;
    return m;
}

// Class 2, type 25 (0x19). The texts here carry no block length, and each field after the head
// forms a group of its own.
const std::vector<std::string> kAgentLoginSucc = {
    bytes("\x02\0\0\0" "\x19\0\0\0"),
    bytes("\x01"),          // bAgentExist
    bytes("1001\0"),        // agentId
    bytes("\x02\0\0\0"),    // iLoginSuccMode
    bytes("h1\0"),          // handleId
    bytes("Sales Team\0"),  // deptNickname
};

}  // namespace

TEST(AgentLogin, EncodesToItsBytesAndBack)
{
    const std::string all = golden::join(kAgentLogin);
    EXPECT_EQ(encode(full_agent_login()), all);

    SIPCCMsg_Client_AgentLogin back;
    ASSERT_TRUE(decode(back, all));
    // Encoding the decoded message again compares the fields in one step; a field lost on the way
    // in would change the bytes.
    EXPECT_EQ(encode(back), all);
    EXPECT_EQ(back.get_agent_id(), "1001");
    EXPECT_EQ(back.get_the_department(), "sales");
    EXPECT_EQ(back.noAnswerTimeout, 30);
}

TEST(AgentLogin, StopsAtEachStopPoint)
{
    golden::expect_stop_points<SIPCCMsg_Client_AgentLogin>(kAgentLogin);
}

TEST(AgentLogin, EndingAfterThePortKeepsTheDefaults)
{
    // The 1 is the number of groups kept: 37 bytes, up to and including the port. What follows is
    // absent, so those members must show their constructor values, which are not zero throughout:
    // the timeout is 7200 and the dialog limit 5.
    const auto m = golden::decoded_from<SIPCCMsg_Client_AgentLogin>(kAgentLogin, 1);
    EXPECT_EQ(m.lanMainSockPort, htons(6000));
    EXPECT_EQ(m.natType, 99);
    EXPECT_EQ(m.HaveHBtoACD, 1);
    EXPECT_TRUE(m.allowAudioCall);
    EXPECT_FALSE(m.allowTXTCall);
    EXPECT_EQ(m.maxTXTDialogCount, 5);
    EXPECT_EQ(m.noAnswerTimeout, 7200);
    EXPECT_EQ(m.extraFlag1, 1);
}

TEST(AgentLogin, DefaultCarriesTheTimeoutInNetworkOrder)
{
    const std::string out = encode(SIPCCMsg_Client_AgentLogin());
    // With both blocks empty, each is just its 4-byte zero length. The timeout then starts at
    // offset 55, followed by the one NUL of extraText1 and the flag byte, 61 bytes in all. 7200 is
    // 0x1C20, sent high byte first.
    ASSERT_EQ(out.size(), 61u);
    EXPECT_EQ(out.substr(55, 4), bytes("\0\0\x1C\x20"));
    EXPECT_EQ(out.back(), '\x01');
}

TEST(AgentLogin, Dump)
{
    // The dump order is not the wire order: the two blocks come after HaveHBtoACD. The last label
    // has no padding, and extraValue1, noAnswerTimeout, extraText1 and extraFlag1 are not printed.
    // Addresses and ports appear in readable form.
    EXPECT_EQ(full_agent_login().Dump(),
              "SIPCCMsg_Client_AgentLogin\n"
              "natType         = 99\n"
              "lanIP           = 192.168.1.20\n"
              "lanMainSockPort = 6000\n"
              "loginType       = 1\n"
              "agentPhoneNo    = 555\n"
              "nickName        = Ann\n"
              "iNeedDisposal   = 1\n"
              "iLoginSuccMode  = 2\n"
              "connectPhoneNo  = c9\n"
              "handleId        = h7\n"
              "extNo           = 801\n"
              "SkillGroupID    = g1\n"
              "HaveHBtoACD     = 0\n"
              "agentID         = 1001\n"
              "theDepartment   = sales\n"
              "allowAudioCall  = 0\n"
              "allowTXTCall    = 1\n"
              "maxTXTDialogCount=3");
}

TEST(AgentLogin, ReleaseBuffersEmptiesBlocksAndLoginType)
{
    SIPCCMsg_Client_AgentLogin m = full_agent_login();
    // Clears the two blocks and loginType but leaves nickName as it was, so a message object used
    // again still carries old plain texts.
    m.ReleaseBuffers();
    EXPECT_EQ(m.get_agent_id(), "");
    EXPECT_EQ(m.get_the_department(), "");
    EXPECT_EQ(m.loginType, 0);
    EXPECT_EQ(m.nickName, "Ann");
}

TEST(AgentLoginSucc, EveryGroupIsOptional)
{
    golden::expect_stop_points<SIPCCMsg_ACD_AgentLoginSucc>(kAgentLoginSucc);

    // One group is the head alone, two add bAgentExist. Fields past the cut keep 0 or the empty
    // text, and the decode still counts as complete.
    const auto head = golden::decoded_from<SIPCCMsg_ACD_AgentLoginSucc>(kAgentLoginSucc, 1);
    EXPECT_EQ(head.bAgentExist, 0);
    EXPECT_EQ(head.agentId, "");
    const auto flag = golden::decoded_from<SIPCCMsg_ACD_AgentLoginSucc>(kAgentLoginSucc, 2);
    EXPECT_EQ(flag.bAgentExist, 1);
    EXPECT_EQ(flag.agentId, "");
    EXPECT_EQ(flag.iLoginSuccMode, 0);

    const auto all = golden::decoded_from<SIPCCMsg_ACD_AgentLoginSucc>(kAgentLoginSucc, kAgentLoginSucc.size());
    EXPECT_EQ(all.Dump(),
              "SIPCCMsg_ACD_AgentLoginSucc\n"
              "bAgentExist    = 1\n"
              "agentId        = 1001\n"
              "iLoginSuccMode = 2\n"
              "handleId       = h1\n"
              "deptNickname   = Sales Team");
}

TEST(AgentLoginFailed, ReasonTextIsConvertedFromTheWire)
{
    // "坐席账号为空" in the platform's code page.
    const std::vector<std::string> groups = {
        bytes("\x02\0\0\0" "\x1A\0\0\0"),
        bytes("1001\0"),
        bytes("\xD7\xF8\xCF\xAF\xD5\xCB\xBA\xC5\xCE\xAA\xBF\xD5\0"),
        bytes("h1\0"),
    };
    golden::expect_stop_points<SIPCCMsg_ACD_AgentLoginFailed>(groups);

    const auto m = golden::decoded_from<SIPCCMsg_ACD_AgentLoginFailed>(groups, groups.size());
    // Six characters take 12 bytes plus the NUL on the wire. Decoding converts them to the
    // encoding of this source text, and encoding must convert back, or the byte comparison below
    // would fail.
    EXPECT_EQ(m.failedCause, "坐席账号为空");
    EXPECT_EQ(encode(m), golden::join(groups));
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_ACD_AgentLoginFailed\n"
              "agentId     = 1001\n"
              "failedCause = 坐席账号为空\n"
              "handleId    = h1");
}

TEST(AgentLogout, EncodesTheAccountIn23Bytes)
{
    // 8 bytes of class and type, 9 for the account block (length 5, then four digits and the NUL),
    // 4 for loginType and 2 for the empty texts make 23.
    const std::vector<std::string> groups = {
        bytes("\x07\0\0\0" "\x06\0\0\0" "\x05\0\0\0" "1001\0"),
        bytes("\0\0\0\0"),   // loginType
        bytes("\0" "\0"),    // connectPhoneNo, handleId
    };
    SIPCCMsg_Client_AgentLogout m;
    m.agentID = "1001";
    EXPECT_EQ(encode(m), golden::join(groups));
    golden::expect_stop_points<SIPCCMsg_Client_AgentLogout>(groups);
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_Client_AgentLogout\n"
              "loginType      = 0\n"
              "connectPhoneNo = \n"
              "handleId       = \n"
              "agentID        = 1001");
}

TEST(UserLogoutStateSvr, CarriesTheAccountAsATextBlock)
{
    // The literals are split on purpose: a \0 directly followed by 1001 would be read as the octal
    // escape \010 and the text 01. There is one group, so nothing shorter is a complete message.
    const std::string wire = bytes("\x07\0\0\0" "\x51\0\0\0" "\x05\0\0\0" "1001\0");
    golden::expect_stop_points<SIPCCMsg_Client_UserLogoutStateSvr>({wire});
    SIPCCMsg_Client_UserLogoutStateSvr m;
    ASSERT_TRUE(decode(m, wire));
    EXPECT_EQ(m.get_user_name(), "1001");
    EXPECT_EQ(m.Dump(), "SIPCCMsg_Client_UserLogoutStateSvr\nuserName = 1001");
}

TEST(ForceLogout, EndingAfterTheNameKeepsCauseZero)
{
    // Type 220 (0xDC). The name is a plain text without a block length, and the cause may be left
    // out, which reads as 0.
    const std::vector<std::string> groups = {bytes("\x02\0\0\0" "\xDC\0\0\0" "1001\0"), bytes("\x03\0\0\0")};
    golden::expect_stop_points<SIPCCMsg_ACD_ForceLogout>(groups);

    const auto cut = golden::decoded_from<SIPCCMsg_ACD_ForceLogout>(groups, 1);
    EXPECT_EQ(cut.agentName, "1001");
    EXPECT_EQ(cut.cause, 0);
    const auto all = golden::decoded_from<SIPCCMsg_ACD_ForceLogout>(groups, 2);
    EXPECT_EQ(all.Dump(), "SIPCCMsg_ACD_ForceLogout\nagentName = 1001\ncause     = 3");
}

TEST(ClientReports, LayoutsAndNoDumps)
{
    // Type 494 (0x1EE). The two version texts share a group, so a message that ends between them
    // is malformed.
    golden::expect_stop_points<SIPCCMsg_Client_QueryNowVersion>({
        bytes("\x07\0\0\0" "\xEE\x01\0\0" "\0"),
        bytes("\0"),
        bytes("\0"),
        bytes("1.0.0.1\0" "2.0\0"),
        bytes("3\0"),
    });
    // Type 830 (0x33E). The fields form a single group: the message comes whole or not at all.
    golden::expect_stop_points<SIPCCMsg_Client_RunTimeInfo>(
        {bytes("\x07\0\0\0" "\x3E\x03\0\0" "\0" "n1\0" "1001\0" "m1\0" "\x01" "1.0\0" "\0")});

    SIPCCMsg_Client_RunTimeInfo info;
    info.isSpecifiedHosts = 1;
    // A field is set first to show that the dump is empty by design and not for want of content.
    EXPECT_EQ(info.Dump(), "");
    EXPECT_EQ(SIPCCMsg_Client_QueryNowVersion().Dump(), "");
}
