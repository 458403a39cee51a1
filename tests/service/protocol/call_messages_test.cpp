/*
 * Checks the messages of a call's life, from delivery through answer and media request to release.
 * Row tables give the wire bytes field by field with the default bytes beside them; golden
 * messages hold the same values and must encode to the joined rows, and decoding is tried at the
 * cuts between and inside rows. Byte order varies by field: plain integers are mostly
 * little-endian, while media counts, talkType and some later values are big-endian. Addresses and
 * ports stay in network order in the members, so the tests convert them with htons, ntohs and
 * inet_addr.
 */
#include "service/protocol/call_messages.h"

#include "call_state_test_support.h"
#include "delivered_call.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

using namespace call_state_test;

namespace {

// An empty media list is just its entry count, four zero bytes.
const std::string kNoMedia = be32(0);

// The delivered call, field by field as the ACD sends it, with the constructor's defaults beside.
std::vector<wire_row> call_delivered_rows()
{
    // A big-endian entry count of 2, then name and value as texts in turn: p is udp/rtp, c is 0.
    const std::string media = be32(2) + str("p") + str("udp/rtp") + str("c") + str("0");
    // The record takes 4 + 4 + 4 + 2 bytes and one NUL for the empty text, 15 in all, the smallest
    // size it can have. Only its trailing text can make it longer.
    const std::string call_ext = le32(7) + le32(3) + ip4(10, 0, 0, 9) + be16(30000) + str("");
    // The default first number is -1, not 0, so an all-zero record would not match the default.
    const std::string no_call_ext = le32(0xFFFFFFFF) + le32(0) + ip4(0, 0, 0, 0) + be16(0) + str("");
    // A true in the last column marks a row after which the message may end; rows without it
    // belong to the group that ends at the next such mark. The three sip rows are one group, for
    // example, so a message with sipBoard but no sipAgentPhone is malformed.
    return {
        {"class and type", le32(2) + le32(31), le32(2) + le32(31)},
        {"callID", blk("c-1001"), blk("")},
        {"keyWord", blk("kw"), blk("")},
        {"callerName", blk("Ann"), blk(""), true},
        {"callerType", le32(0), le32(0xFFFFFFFF)},
        {"uuiData", blk("uui"), blk("")},
        {"audioIP", ip4(10, 1, 2, 3), ip4(0, 0, 0, 0)},
        {"audioPort", be16(8000), be16(0)},
        {"lanIP", ip4(192, 168, 1, 5), ip4(0, 0, 0, 0)},
        {"lanMainSockPort", be16(5060), be16(0), true},
        {"gwPartNo", str("gw7"), str(""), true},
        {"wPstnAgentLineNo", str("801"), str("")},
        {"userLineNo", str("13900001111"), str("")},
        {"userLineIP", ip4(10, 9, 8, 7), ip4(0, 0, 0, 0)},
        {"userLinePort", be16(6000), be16(0), true},
        {"comSymbol", str("cs"), str(""), true},
        {"uuiData2", str("u2"), str(""), true},
        {"bIsFromDept", flag(true), flag(false), true},
        {"sipBoard", ip4(10, 0, 0, 1) + be16(20000) + be16(20001), std::string(8, '\0')},
        {"sipTrans", ip4(10, 0, 0, 2) + be16(20002) + be16(20003), std::string(8, '\0')},
        {"sipAgentPhone", ip4(10, 0, 0, 3) + be16(20004) + be16(20005), std::string(8, '\0'), true},
        {"agentUUIData", tblk("agent-uui"), tblk(""), true},
        {"originalData", str("orig"), str(""), true},
        {"trans", str("tcp"), str("")},
        {"codec", str("pcmu"), str("")},
        {"unit", le32(3), le32(0), true},
        {"conferencePort1", be16(7000), be16(0)},
        {"conferencePort2", be16(7001), be16(0), true},
        {"SkillGroupID", str("sg1"), str("")},
        {"SkillGroupName", str("Sales"), str(""), true},
        {"mediaInfo", media, kNoMedia, true},
        {"audioRtpPort", be16(9000), be16(0), true},
        {"talkType", be32(4), be32(0), true},
        {"extraText1", str("e1"), str("")},
        {"extraText2", str("e2"), str(""), true},
        {"callExt", call_ext, no_call_ext, true},
        {"extraText3", str("e3"), str("")},
    };
}
// Number of rows in the table above up to and including extraText2, class and type counted as the
// first. The call extension is row 36. A row inserted before it must raise this number, or the
// lenient cuts below start at the wrong place.
constexpr size_t kRowsUpToExtraText2 = 35;

// The first group reaches to remoteNatType, whose default is 99 and not 0. From there the message
// may end after each marked group, down to the last text. callID is a plain text here, whereas the
// delivered call sends it as a block with a length.
std::vector<wire_row> call_established_rows()
{
    return {
        {"class and type", le32(2) + le32(32), le32(2) + le32(32)},
        {"theOtherParty", blk("13900001111"), blk("")},
        {"relayIP", ip4(10, 2, 0, 1), ip4(0, 0, 0, 0)},
        {"relayPort", be16(8000), be16(0)},
        {"remoteNatType", le32(3), le32(99), true},
        {"outDialType", le32(1), le32(0)},
        {"ipPhoneNo_User", str("u100"), str("")},
        {"ipPhoneNo_AgentExt", str("a200"), str(""), true},
        {"userLineNo", str("13900001111"), str("")},
        {"userLineIp", ip4(10, 9, 8, 7), ip4(0, 0, 0, 0)},
        {"userLinePort", be16(6000), be16(0), true},
        {"handleId", str("h1"), str(""), true},
        {"nickName", str("Bob"), str(""), true},
        {"mediaInfo", be32(1) + str("c") + str("8"), kNoMedia, true},
        {"callID", str("c-1001"), str("")},
        {"callingAgentID", str("agent7"), str(""), true},
        {"talkType", be32(4), be32(0), true},
        {"extraText1", str("x"), str("")},
    };
}

// The member values behind the second column of call_established_rows; both have to change
// together.
SIPCCMsg_ACD_CallEstablished golden_call_established()
{
    SIPCCMsg_ACD_CallEstablished m;
    m.theOtherParty = "13900001111";
    m.relayIP = inet_addr("10.2.0.1");
    m.relayPort = htons(8000);
    m.remoteNatType = 3;
    m.outDialType = 1;
    m.ipPhoneNo_User = "u100";
    m.ipPhoneNo_AgentExt = "a200";
    m.userLineNo = "13900001111";
    m.userLineIp = inet_addr("10.9.8.7");
    m.userLinePort = htons(6000);
    m.handleId = "h1";
    m.nickName = "Bob";
    // One entry, so the wire has a count of 1 followed by the texts c and 8.
    m.mediaInfo.Add("c", "8");
    m.callID = "c-1001";
    m.callingAgentID = "agent7";
    m.talkType = 4;
    m.extraText1 = "x";
    return m;
}

// extraValue1 defaults to 8, and both it and talkType are big-endian. The name and the flag must
// be there; the two texts after them and toAgentID form one group, so they arrive together or not
// at all.
std::vector<wire_row> call_released_rows()
{
    return {
        {"class and type", le32(2) + le32(34), le32(2) + le32(34)},
        {"releasedParty", blk("agent7"), blk("")},
        {"bIsPresideAgent", flag(true), flag(false), true},
        {"chatTalkKey", str("chat-9"), str("")},
        {"extraText1", str("x"), str("")},
        {"toAgentID", str("agent8"), str(""), true},
        {"talkType", be32(1), be32(0), true},
        {"extraValue1", be32(5), be32(8)},
    };
}

// Gives bIsPresideAgent, talkType and extraValue1 values other than their defaults, so a field the
// encoder skipped or left at its default would show in the bytes.
SIPCCMsg_ACD_CallReleased golden_call_released()
{
    SIPCCMsg_ACD_CallReleased m;
    m.releasedParty = "agent7";
    m.bIsPresideAgent = true;
    m.chatTalkKey = "chat-9";
    m.extraText1 = "x";
    m.toAgentID = "agent8";
    m.talkType = 1;
    m.extraValue1 = 5;
    return m;
}

}  // namespace

TEST(CallDelivered, EncodesToTheHandWrittenBytes)
{
    // golden_call_delivered comes from the support header and has to match the second column of
    // the rows, including the order of the media entries.
    EXPECT_EQ(encode(golden_call_delivered()), join(call_delivered_rows(), call_delivered_rows().size()));
}

// Stops after each optional group, and after extraText2 when fewer than the 15 bytes of an empty
// call extension remain; any other cut is malformed.
TEST(CallDelivered, DecodingStopsOnlyAtItsStopPoints)
{
    std::vector<lenient_cut> short_call_ext;
    // Builds 14 cuts, with 1 to 14 bytes left after extraText2. They are too few for a call
    // extension and count as a regular end, not as an error. No bytes left is already an ordinary
    // stop point, and with 15 the extension is read.
    for (size_t unread = 1; unread < CallExtRecord::kMinimumSize; ++unread)
        short_call_ext.push_back({kRowsUpToExtraText2, unread});
    check_every_cut<SIPCCMsg_ACD_CallDelivered>(call_delivered_rows(), short_call_ext);
}

// Looks at single members by value. An encoder and a decoder that swapped the same two fields
// would undo each other in a round trip, but not here, where the bytes were written by hand.
TEST(CallDelivered, DecodedFieldsLandInTheirMembers)
{
    const std::string bytes = join(call_delivered_rows(), call_delivered_rows().size());
    SIPCCMsg_ACD_CallDelivered m;
    ASSERT_TRUE(decode_cut(m, bytes, bytes.size()));
    EXPECT_EQ(m.GetKeyWord(), "kw");
    EXPECT_EQ(m.callerType, 0);
    EXPECT_EQ(m.sipBoard.ip, inet_addr("10.0.0.1"));
    // The member keeps the wire's byte order, so it is converted before the comparison with 20002.
    EXPECT_EQ(ntohs(m.sipTrans.rtpPort), 20002);
    EXPECT_EQ(ntohs(m.sipAgentPhone.rtcpPort), 20005);
    EXPECT_EQ(m.agentUUIData, "agent-uui");
    // Media entries are looked up by name, so the position in the list does not matter to a
    // reader.
    EXPECT_EQ(m.mediaInfo.GetValue("p"), "udp/rtp");
    EXPECT_EQ(m.talkType, 4);
    EXPECT_EQ(m.callExt.firstNumber, 7);
    EXPECT_EQ(m.callExt.clientKind, 3);
    EXPECT_EQ(m.callExt.videoIp, inet_addr("10.0.0.9"));
    EXPECT_EQ(ntohs(m.callExt.videoPort), 30000);
    EXPECT_EQ(m.extraText3, "e3");
}

TEST(CallDelivered, ReleaseBuffersResetsTheBlocksAndTheNamedFields)
{
    SIPCCMsg_ACD_CallDelivered m = golden_call_delivered();
    m.ReleaseBuffers();
    // The four blocks become unset, not empty; their members are optional strings and nullopt is
    // their default.
    for (const auto* block : {&m.callID, &m.keyWord, &m.callerName, &m.uuiData}) EXPECT_EQ(*block, std::nullopt);
    // Goes back to the default -1, because 0 is a real caller type that the dump prints as User.
    EXPECT_EQ(m.callerType, -1);
    EXPECT_EQ(m.audioIP, 0u);
    EXPECT_EQ(m.audioPort, 0);
    EXPECT_EQ(m.comSymbol + m.uuiData2, "");
    EXPECT_FALSE(m.bIsFromDept);
    EXPECT_EQ(m.sipBoard.ip, 0u);
    // Both ports are unsigned, so a zero sum means that each is zero.
    EXPECT_EQ(m.sipBoard.rtpPort + m.sipBoard.rtcpPort, 0);
    // Everything else stays.
    EXPECT_EQ(m.lanIP, inet_addr("192.168.1.5"));
    // The reset covers sipBoard but not the record next to it, so a reused message keeps the old
    // sipTrans address until it is overwritten.
    EXPECT_EQ(m.sipTrans.ip, inet_addr("10.0.0.2"));
    EXPECT_EQ(m.agentUUIData, "agent-uui");
    EXPECT_EQ(m.callExt.clientKind, 3);
}

TEST(CallDelivered, Dump)
{
    // Blocks are printed after SkillGroupName and not at their place on the wire. The caller type
    // prints as a word followed by two tabs and a space. talkType, the three extra texts and the
    // call extension are left out, so they cannot be checked through the dump.
    EXPECT_EQ(golden_call_delivered().Dump(),
              "SIPCCMsg_ACD_CallDelivered\n"
              "callerType             = User\t\t \n"
              "audioIP                = 10.1.2.3\n"
              "audioPort              = 8000\n"
              "lanIP                  = 192.168.1.5\n"
              "lanMainSockPort        = 5060\n"
              "gwPartNo               = gw7\n"
              "wPstnAgentLineNo       = 801\n"
              "userLineNo             = 13900001111\n"
              "userLineIP             = 10.9.8.7\n"
              "userLinePort           = 6000\n"
              "comSymbol              = cs\n"
              "uuiData2               = u2\n"
              "bIsFromDept            = 1\n"
              "originalData           = orig\n"
              "sipBoardIP             = 10.0.0.1\n"
              "sipBoardRtpPort        = 20000\n"
              "sipBoardRtcpPort       = 20001\n"
              "sipTransIP             = 10.0.0.2\n"
              "sipTransRtpPort        = 20002\n"
              "sipTransRtcpPort       = 20003\n"
              "sipAgentPhoneIP1       = 10.0.0.3\n"
              "sipAgentPhoneRtpPort1  = 20004\n"
              "sipAgentPhoneRtcpPort1 = 20005\n"
              "conferencePort1        = 7000\n"
              "conferencePort2        = 7001\n"
              "SkillGroupID           = sg1\n"
              "SkillGroupName         = Sales\n"
              "callID                 = c-1001\n"
              "callerName             = Ann\n"
              "keyWord                = kw\n"
              "uuiData                = uui\n"
              "agentUUIData           = agent-uui\n"
              "trans                  = tcp\n"
              "codec                  = pcmu\n"
              "unit                   = 3\n"
              "mediaInfo              = [p=udp/rtp,c=0]\n"
              "audioRtpPort           = 9000");
}

TEST(CallEstablishedAndReleased, EncodeToTheHandWrittenBytes)
{
    // The rows are built twice per line, once for the bytes and once for their number; passing the
    // full number joins the whole message.
    EXPECT_EQ(encode(golden_call_established()), join(call_established_rows(), call_established_rows().size()));
    EXPECT_EQ(encode(golden_call_released()), join(call_released_rows(), call_released_rows().size()));
}

TEST(CallEstablishedAndReleased, DecodingStopsOnlyAtTheirStopPoints)
{
    {
        SCOPED_TRACE("SIPCCMsg_ACD_CallEstablished");
        // No lenient cuts are passed for these two messages, so a cut that is not at a marked row
        // has to be reported as malformed.
        check_every_cut<SIPCCMsg_ACD_CallEstablished>(call_established_rows());
    }
    {
        SCOPED_TRACE("SIPCCMsg_ACD_CallReleased");
        check_every_cut<SIPCCMsg_ACD_CallReleased>(call_released_rows());
    }
}

TEST(CallEstablishedAndReleased, Dumps)
{
    const SIPCCMsg_ACD_CallEstablished established = golden_call_established();
    EXPECT_EQ(established.get_the_other_party(), "13900001111");
    // theOtherParty, callID and callingAgentID follow nickName here, although the first of them
    // opens the message on the wire. talkType and extraText1 are not printed.
    EXPECT_EQ(established.Dump(),
              "SIPCCMsg_ACD_CallEstablished\n"
              "relayIP                = 10.2.0.1\n"
              "relayPort              = 8000\n"
              "remoteNatType          = 3\n"
              "outDialType            = 1\n"
              "ipPhoneNo_User         = u100\n"
              "ipPhoneNo_AgentExt     = a200\n"
              "userLineNo             = 13900001111\n"
              "userLineIp             = 10.9.8.7\n"
              "userLinePort           = 6000\n"
              "handleId               = h1\n"
              "nickName               = Bob\n"
              "theOtherParty          = 13900001111\n"
              "callID                 = c-1001\n"
              "callingAgentID         = agent7\n"
              "mediaInfo              = [c=8]");

    const SIPCCMsg_ACD_CallReleased released = golden_call_released();
    EXPECT_EQ(released.get_released_party(), "agent7");
    // Prints three of the seven fields that were set; chatTalkKey, extraText1, talkType and
    // extraValue1 are missing from the text.
    EXPECT_EQ(released.Dump(),
              "SIPCCMsg_ACD_CallReleased\n"
              "bIsPresideAgent = 1\n"
              "releasedParty   = agent7\n"
              "toAgentID       = agent8");
}

// The user-state reports share one layout but not their dump header and label width.
TEST(UStateCallReports, ShareTheLayoutButNotTheDump)
{
    SIPCCMsg_UState_CallEstablished established;
    SIPCCMsg_UState_CallReleased released;
    // The chained assignment gives both messages the same party, so their bytes can differ in the
    // type number alone, 91 against 90.
    established.theOtherParty = released.theOtherParty = "agent7";
    const std::string body = blk("agent7") + str("") + str("");
    EXPECT_EQ(encode(established), le32(12) + le32(91) + body);
    EXPECT_EQ(encode(released), le32(12) + le32(90) + body);
    EXPECT_EQ(released.get_the_other_party(), "agent7");
    // The label is padded by three more spaces than in the released report, so the two dumps
    // cannot share one format string.
    EXPECT_EQ(established.Dump(), "SIPCCMsg_UState_CallEstablished\ntheOtherParty    = agent7");
    EXPECT_EQ(released.Dump(), "SIPCCMsg_UState_CallReleased\ntheOtherParty = agent7");

    // The two texts after the block are read together: one without the other is malformed.
    const std::string half = le32(12) + le32(90) + blk("agent7") + str("x");
    // The first text is present and the second is not, so the end falls inside a group and the
    // decode must fail.
    SIPCCMsg_UState_CallReleased cut;
    EXPECT_FALSE(decode_cut(cut, half, half.size()));
}

TEST(CallMessages, DumpsWithLiteralLabels)
{
    // The labels from account onwards are padded to a wider column than the three before them. The
    // expected text holds the spaces literally, so evening them out in the dump breaks this test.
    SIPCCMsg_ACD_MediaRequest media;
    media.callID = "c-1001";
    media.mediaType = 2;
    media.seq = 1;
    media.transmitServerIP = inet_addr("10.3.0.1");
    media.transmitServerPort = htons(9100);
    media.account = "acc";
    media.netPath = "np";
    EXPECT_EQ(media.Dump(),
              "SIPCCMsg_ACD_MediaRequest\n"
              "mediaType = 2\n"
              "seq       = 1\n"
              "callID    = c-1001\n"
              "account             = acc\n"
              "transmitServerIP    = 10.3.0.1\n"
              "transmitServerPort  = 9100\n"
              "netPath             = np");

    // mediaInfo is left empty and prints as a bare pair of brackets. talkType is set but not
    // printed, and the recordMode label is one space wider than the rest.
    SIPCCMsg_Client_AgentCallReceived received;
    received.agentID = "agent7";
    received.theOtherParty = "Ann";
    received.lanIp = inet_addr("192.168.1.5");
    received.agentExtNo = "801";
    received.sipAgentPhoneIP1 = inet_addr("10.0.0.3");
    received.sipAgentPhoneRtpPort1 = htons(20004);
    received.sipAgentPhoneRtcpPort1 = htons(20005);
    received.toAcdOrUserState = 1;
    received.nickName = "Ann";
    received.talkType = 4;
    received.recordMode = 2;
    EXPECT_EQ(received.Dump(),
              "SIPCCMsg_Client_AgentCallReceived\n"
              "lanIp                  = 192.168.1.5\n"
              "agentExtNo             = 801\n"
              "sipAgentPhoneIP1       = 10.0.0.3\n"
              "sipAgentPhoneRtpPort1  = 20004\n"
              "sipAgentPhoneRtcpPort1 = 20005\n"
              "toAcdOrUserState       = 1\n"
              "nickName               = Ann\n"
              "agentID                = agent7\n"
              "theOtherParty          = Ann\n"
              "mediaInfo              = []\n"
              "recordMode              = 2");
}

TEST(CallMessages, ShortMessagesKeepTheirDefaults)
{
    // An answer that ends after corpName.
    const std::string answer = le32(7) + le32(9) + blk("agent7") + blk("Ann") + le32(1) + str("c-1") + str("m1") +
                               str("corp");
    // The decode succeeds although the fields after corpName are absent. toAcdOrUserState then
    // reads -1, which keeps a missing value apart from a sent 0.
    SIPCCMsg_Client_AgentAnswerCall a;
    ASSERT_TRUE(decode_cut(a, answer, answer.size()));
    EXPECT_EQ(a.corpName, "corp");
    EXPECT_EQ(a.toAcdOrUserState, -1);
    EXPECT_EQ(a.talkType, 0);

    // A media request of 16 bytes: only mediaType and seq.
    const std::string request = le32(7) + le32(12) + le32(2) + le32(2);
    // Class, type, mediaType and seq make the 16 bytes. The blocks stay unset and extraValue1
    // stays -1, which tells a short request from one that sends empty values.
    SIPCCMsg_Client_MediaRequest r;
    ASSERT_TRUE(decode_cut(r, request, request.size()));
    EXPECT_EQ(r.mediaType, 2);
    EXPECT_EQ(r.seq, 2);
    EXPECT_EQ(r.callID, std::nullopt);
    EXPECT_EQ(r.targetName, std::nullopt);
    EXPECT_EQ(r.extraValue1, -1);
}

TEST(CallMessages, ClassTypeAndEncodedSizeWhenEmpty)
{
    struct size_case {
        const char* name;
        std::unique_ptr<SIPCCMessage> message;
        int32_t msg_class;
        int32_t msg_type;
        int32_t size;
    };
    // Each size is that of a message fresh from its constructor. CallReleased, for instance, has 8
    // for class and type, 4 for the empty block, 1 for the flag, 3 for the empty texts and 8 for
    // the last two integers, 24 in all. CallEstablished_Real has class 7, unlike the other
    // messages with ACD in their type name, which have 2.
    size_case cases[] = {
        {"CallDelivered", std::make_unique<SIPCCMsg_ACD_CallDelivered>(), 2, 31, 121},
        {"CallArriveToAgent", std::make_unique<SIPCCMsg_ACD_CallArriveToAgent>(), 2, 61, 39},
        {"AgentCallReceived", std::make_unique<SIPCCMsg_Client_AgentCallReceived>(), 7, 64, 46},
        {"AgentAnswerCall", std::make_unique<SIPCCMsg_Client_AgentAnswerCall>(), 7, 9, 42},
        {"CallEstablished", std::make_unique<SIPCCMsg_ACD_CallEstablished>(), 2, 32, 48},
        {"CallEstablished_Real", std::make_unique<SIPCCMsg_ACD_CallEstablished_Real>(), 7, 396, 32},
        {"UState_CallEstablished", std::make_unique<SIPCCMsg_UState_CallEstablished>(), 12, 91, 14},
        {"UState_CallReleased", std::make_unique<SIPCCMsg_UState_CallReleased>(), 12, 90, 14},
        {"Client_MediaRequest", std::make_unique<SIPCCMsg_Client_MediaRequest>(), 7, 12, 36},
        {"ACD_MediaRequest", std::make_unique<SIPCCMsg_ACD_MediaRequest>(), 2, 40, 28},
        {"AgentHangupCall", std::make_unique<SIPCCMsg_Client_AgentHangupCall>(), 7, 10, 33},
        {"CallReleased", std::make_unique<SIPCCMsg_ACD_CallReleased>(), 2, 34, 24},
        {"RecInfo2Client", std::make_unique<SIPCCMsg_ACD_RecInfo2Client>(), 2, 355, 10},
    };
    // The entries hold unique_ptr and cannot be copied, so the loop takes references. The length a
    // message announces and the number of bytes it writes are checked against the same figure.
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message->msgClass, c.msg_class);
        EXPECT_EQ(c.message->msgType, c.msg_type);
        EXPECT_EQ(c.message->EncodedLength(), c.size);
        EXPECT_EQ(encode(*c.message).size(), static_cast<size_t>(c.size));
    }
}

// Carries nothing but the message type. The list below has to name a message class for the round
// trip to cover it, just as the size table above needs its own entry.
template <class M>
class CallMessageRoundTrip : public ::testing::Test {};
using CallMessageTypes =
    ::testing::Types<SIPCCMsg_ACD_CallDelivered, SIPCCMsg_ACD_CallArriveToAgent, SIPCCMsg_Client_AgentCallReceived,
                     SIPCCMsg_Client_AgentAnswerCall, SIPCCMsg_ACD_CallEstablished, SIPCCMsg_ACD_CallEstablished_Real,
                     SIPCCMsg_UState_CallEstablished, SIPCCMsg_UState_CallReleased, SIPCCMsg_Client_MediaRequest,
                     SIPCCMsg_ACD_MediaRequest, SIPCCMsg_Client_AgentHangupCall, SIPCCMsg_ACD_CallReleased,
                     SIPCCMsg_ACD_RecInfo2Client>;
TYPED_TEST_SUITE(CallMessageRoundTrip, CallMessageTypes);

// Runs once for each type in the list. It complements the row tables: several of these messages
// have no hand-written bytes in this test, and the round trip covers their fields instead.
TYPED_TEST(CallMessageRoundTrip, EveryFieldComesBack)
{
    expect_round_trip<TypeParam>();
}
