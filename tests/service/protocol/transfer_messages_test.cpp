/*
 * Checks the call hold and transfer messages against hand-written bytes, stated sizes, text dumps
 * and the state left after ReleaseBuffers. For the larger messages a filled object, its bytes cut
 * into groups and a list of views go together into expect_golden. View i renders the fields whose
 * bytes are in group i, so the two lists must keep the same length and order. The messages written
 * out here start with class and type as two little-endian 32-bit numbers, so their fields begin at
 * byte 8.
 */
#include "service/protocol/transfer_messages.h"

#include "call_messages_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <optional>
#include <string>

using namespace call_messages_test;

namespace {

using Hold = SIPCCMsg_Client_AgentHoldCall;
using HoldConf = SIPCCMsg_UState_AgentHoldCallConf;
using ClientTransfer = SIPCCMsg_Client_TransferCall;
using AcdTransfer = SIPCCMsg_ACD_TransferCall;

Hold full_hold()
{
    Hold m;
    m.heldParty = "u1";
    m.ManagerID = "m1";
    m.toAcdOrUserState = 2;
    return m;
}

// heldParty is a counted block: the 3 covers "u1" and its NUL. ManagerID is a bare NUL-ended text
// with no length in front. The values come from full_hold, so the two must change together.
const std::vector<std::string> kHoldGroups = {
    bytes("\x07\0\0\0" "\x69\0\0\0"    // class 7, type 105
          "\x03\0\0\0" "u1\0"),        // heldParty
    bytes("m1\0"),                     // ManagerID
    bytes("\x02\0\0\0"),               // toAcdOrUserState
};

// cat renders an unset optional as "-", so a missing heldParty can be told apart from an empty
// one.
const std::vector<group_view<Hold>> kHoldViews = {
    [](const Hold& m) { return cat(m.heldParty); },
    [](const Hold& m) { return m.ManagerID; },
    [](const Hold& m) { return cat(m.toAcdOrUserState); },
};

ClientTransfer full_client_transfer()
{
    ClientTransfer m;
    m.presideAgent = "a1";
    m.theParty = "u1";
    m.otherParty = "a2";
    m.otherPartyType = 1;
    m.userLineNo = "L1";
    // inet_addr and htons give network byte order, so memory already holds 0A 00 00 02 for the
    // address and 0F A0 for port 4000, and both go out unchanged.
    m.userLineIp = inet_addr("10.0.0.2");
    m.userLinePort = htons(4000);
    m.thePartyType = 0;
    m.agentUUIData = "uu";
    m.needReturn = 1;
    m.trans = "udp/rtp";
    m.codec = "G729";
    m.unit = 20;
    m.extraValue = 3;
    m.IsWebPSTNAgent = 1;
    // Pairs are written in the order they are added, so "p" has to come before "c" to match the
    // last group.
    m.mediaInfo.Add("p", "udp/rtp");
    m.mediaInfo.Add("c", "G729");
    return m;
}

// Plain integers are little-endian, as in 14 00 00 00 for unit 20, but the count in front of the
// mediaInfo pairs is big-endian: 00 00 00 02. Each pair then follows as two NUL-ended texts.
const std::vector<std::string> kClientTransferGroups = {
    bytes("\x07\0\0\0" "\x86\0\0\0"    // class 7, type 134
          "\x03\0\0\0" "a1\0"          // presideAgent
          "\x03\0\0\0" "u1\0"          // theParty
          "\x03\0\0\0" "a2\0"),        // otherParty
    bytes("\x01\0\0\0"),               // otherPartyType
    bytes("L1\0" "\x0A\0\0\x02" "\x0F\xA0"),  // userLineNo, userLineIp, userLinePort
    bytes("\0\0\0\0" "uu\0"),          // thePartyType, agentUUIData
    bytes("\x01"),                     // needReturn
    bytes("udp/rtp\0" "G729\0" "\x14\0\0\0"),  // trans, codec, unit
    bytes("\x03\0\0\0"),               // extraValue
    bytes("\x01"),                     // IsWebPSTNAgent
    bytes("\0\0\0\x02" "p\0" "udp/rtp\0" "c\0" "G729\0"),  // mediaInfo
};

const std::vector<group_view<ClientTransfer>> kClientTransferViews = {
    [](const ClientTransfer& m) { return cat(m.presideAgent, m.theParty, m.otherParty); },
    [](const ClientTransfer& m) { return cat(m.otherPartyType); },
    [](const ClientTransfer& m) { return cat(m.userLineNo, m.userLineIp, m.userLinePort); },
    [](const ClientTransfer& m) { return cat(m.thePartyType, m.agentUUIData); },
    [](const ClientTransfer& m) { return cat(int{m.needReturn}); },
    [](const ClientTransfer& m) { return cat(m.trans, m.codec, m.unit); },
    [](const ClientTransfer& m) { return cat(m.extraValue); },
    [](const ClientTransfer& m) { return cat(int{m.IsWebPSTNAgent}); },
    [](const ClientTransfer& m) { return m.mediaInfo.ToString(); },
};

// Shares its party and line values with full_client_transfer, but this message has no bytes for
// thePartyType, agentUUIData, needReturn, extraValue or IsWebPSTNAgent.
AcdTransfer full_acd_transfer()
{
    AcdTransfer m;
    m.presideAgent = "a1";
    m.theParty = "u1";
    m.otherParty = "a2";
    m.otherPartyType = 1;
    m.userLineNo = "L1";
    m.userLineIp = inet_addr("10.0.0.2");
    m.userLinePort = htons(4000);
    m.trans = "udp/rtp";
    m.codec = "G729";
    m.unit = 20;
    m.mediaInfo.Add("c", "PCMU");
    return m;
}

// otherParty has a group of its own here, while the client's transfer keeps all three parties in
// the first group. The literal must stay split between "\x01" and "c": a hex escape takes in every
// hex digit after it, so joined they would become the single byte 1C.
const std::vector<std::string> kAcdTransferGroups = {
    bytes("\x02\0\0\0" "\x87\0\0\0"    // class 2, type 135
          "\x03\0\0\0" "a1\0"          // presideAgent
          "\x03\0\0\0" "u1\0"),        // theParty
    bytes("\x03\0\0\0" "a2\0"),        // otherParty
    bytes("\x01\0\0\0"),               // otherPartyType
    bytes("L1\0" "\x0A\0\0\x02" "\x0F\xA0"),
    bytes("udp/rtp\0" "G729\0" "\x14\0\0\0"),
    bytes("\0\0\0\x01" "c\0" "PCMU\0"),
};

const std::vector<group_view<AcdTransfer>> kAcdTransferViews = {
    [](const AcdTransfer& m) { return cat(m.presideAgent, m.theParty); },
    [](const AcdTransfer& m) { return cat(m.otherParty); },
    [](const AcdTransfer& m) { return cat(m.otherPartyType); },
    [](const AcdTransfer& m) { return cat(m.userLineNo, m.userLineIp, m.userLinePort); },
    [](const AcdTransfer& m) { return cat(m.trans, m.codec, m.unit); },
    [](const AcdTransfer& m) { return m.mediaInfo.ToString(); },
};

}  // namespace

TEST(TransferMessages, HoldGoldenBytesAndStopPoints)
{
    expect_golden(full_hold(), kHoldGroups, kHoldViews);
}

// A block that carries text: left unset it is the empty block; set, even to the empty text, it
// holds the text and its NUL, as its setter writes it.
TEST(TransferMessages, TextBlockIsEmptyOnlyWhenUnset)
{
    // On the wire length 0 stands for unset and length 1, the NUL alone, for the empty text. The
    // optional carries that difference through encoding and back.
    const struct {
        std::optional<std::string> heldParty;
        std::string block;
    } cases[] = {
        {std::nullopt, bytes("\0\0\0\0")},
        {"", bytes("\x01\0\0\0" "\0")},
        {"u1", bytes("\x03\0\0\0" "u1\0")},
    };
    for (const auto& c : cases) {
        Hold m;
        m.heldParty = c.heldParty;
        const std::string wire = encoded(m);
        // Byte 8 is the first one after class and type. The block sizes 4, 5 and 7 differ, so the
        // printed size tells which case failed.
        EXPECT_EQ(wire.substr(8, c.block.size()), c.block) << c.block.size();
        Hold back;
        ASSERT_TRUE(decode_exact(back, wire));
        EXPECT_EQ(back.heldParty, c.heldParty) << c.block.size();
    }
}

TEST(TransferMessages, HoldAnswerGoldenBytes)
{
    HoldConf conf;
    conf.bHoldSucc = 1;
    expect_golden(conf, {bytes("\x0C\0\0\0" "\x70\0\0\0" "\x01")},  // class 12, type 112, bHoldSucc
                  {[](const HoldConf& m) { return cat(int{m.bHoldSucc}); }});
}

TEST(TransferMessages, ClientTransferGoldenBytesAndStopPoints)
{
    expect_golden(full_client_transfer(), kClientTransferGroups, kClientTransferViews);
}

TEST(TransferMessages, AcdTransferGoldenBytesAndStopPoints)
{
    expect_golden(full_acd_transfer(), kAcdTransferGroups, kAcdTransferViews);
}

TEST(TransferMessages, EncodedSizesOfEmptyMessages)
{
    // The sizes can be added up from the groups above. An empty Hold is 8 bytes of header, 4 for
    // the unset block, 1 for the NUL of ManagerID and 4 for the integer, 17 in all. In both
    // transfers the "+ 4" is the count of an empty media list; the client's 48 is 8 + 12 + 4 + 7 +
    // 5 + 1 + 6 + 4 + 1.
    const size_case cases[] = {
        {std::make_shared<Hold>(), "SIPCCMsg_Client_AgentHoldCall", 7, 105, 17, true},
        {std::make_shared<HoldConf>(), "SIPCCMsg_UState_AgentHoldCallConf", 12, 112, 9, true},
        {std::make_shared<SIPCCMsg_Client_AgentUnHoldCall>(), "SIPCCMsg_Client_AgentUnHoldCall", 7, 106, 16, false},
        {std::make_shared<SIPCCMsg_Client_PrepareTransfer>(), "SIPCCMsg_Client_PrepareTransfer", 7, 128, 38, true},
        {std::make_shared<SIPCCMsg_ACD_PrepareTransfer>(), "SIPCCMsg_ACD_PrepareTransfer", 2, 129, 30, true},
        {std::make_shared<SIPCCMsg_Client_TransReady>(), "SIPCCMsg_Client_TransReady", 7, 131, 20, true},
        {std::make_shared<ClientTransfer>(), "SIPCCMsg_Client_TransferCall", 7, 134, 48 + 4, true},
        {std::make_shared<AcdTransfer>(), "SIPCCMsg_ACD_TransferCall", 2, 135, 37 + 4, true},
        {std::make_shared<SIPCCMsg_Client_BeforeTransfer>(), "SIPCCMsg_Client_BeforeTransfer", 7, 221, 28, true},
        {std::make_shared<SIPCCMsg_ACD_ReturnToAgent>(), "SIPCCMsg_ACD_ReturnToAgent", 2, 428, 12, false},
        {std::make_shared<SIPCCMsg_Client_SendDtmf>(), "SIPCCMsg_Client_SendDtmf", 7, 387, 13, false},
    };
    for (const size_case& c : cases) expect_size(c);
}

TEST(TransferMessages, DtmfKeyIsThirteenBytes)
{
    SIPCCMsg_Client_SendDtmf dtmf;
    dtmf.dtmfKey = '#';
    // 258 is 0x0102, so its bytes 02 01 00 00 would show a wrong byte order. The total is 8 + 1 +
    // 4.
    dtmf.seqNo = 258;
    EXPECT_EQ(encoded(dtmf), bytes("\x07\0\0\0" "\x83\x01\0\0" "#" "\x02\x01\0\0"));  // class 7, type 387
}

TEST(TransferMessages, PrepareTransferReadsEveryFieldAndGivesItsCallId)
{
    const std::string wire = bytes("\x02\0\0\0" "\x81\0\0\0"  // class 2, type 129
                                   "\x03\0\0\0" "c1\0"        // callID
                                   "\x03\0\0\0" "a2\0"        // otherParty
                                   "\x01\0\0\0"               // otherPartyType
                                   "\x0A\0\0\x09" "\x1F\x40"  // AudioIp, AudioPort 8000
                                   "\xC0\xA8\0\x09");         // lanIP
    SIPCCMsg_ACD_PrepareTransfer m;
    ASSERT_TRUE(decode_exact(m, wire));
    EXPECT_EQ(m.get_call_id(), "c1");
    // The dump puts the two block texts last although they come first on the wire, so its order
    // cannot be taken from the byte layout.
    EXPECT_EQ(m.Dump(),
              "SIPCCMsg_ACD_PrepareTransfer\n"
              "otherPartyType = 1\n"
              "AudioIp        = 10.0.0.9\n"
              "AudioPort      = 8000\n"
              "lanIP          = 192.168.0.9\n"
              "callID         = c1\n"
              "otherParty     = a2");
    // Dropping the last four bytes removes lanIP and leaves 32 of 36. The decode has to report
    // that, not fill in a default.
    SIPCCMsg_ACD_PrepareTransfer cut;
    EXPECT_FALSE(decode_exact(cut, wire.substr(0, wire.size() - 4))) << "no optional tail";
}

TEST(TransferMessages, ReleaseBuffersResetsTheFieldsItOwns)
{
    HoldConf conf;
    conf.bHoldSucc = 1;
    conf.ReleaseBuffers();
    EXPECT_EQ(conf.bHoldSucc, 0);

    // extraText2 survives the release while extraText1 and both flags are reset, so ReleaseBuffers
    // must not be taken for a full reset.
    SIPCCMsg_ACD_ReturnToAgent back;
    back.extraText1 = "t1";
    back.extraFlag1 = 1;
    back.extraFlag2 = 2;
    back.extraText2 = "t2";
    back.ReleaseBuffers();
    EXPECT_EQ(cat(back.extraText1, int{back.extraFlag1}, int{back.extraFlag2}, back.extraText2), cat("", 0, 0, "t2"));

    // Only heldParty is dropped, and it goes back to unset, rendered as "-", not to the empty
    // text.
    Hold hold = full_hold();
    hold.ReleaseBuffers();
    EXPECT_EQ(cat(hold.heldParty, hold.ManagerID, hold.toAcdOrUserState), cat("-", "m1", 2));
}

TEST(TransferMessages, Dumps)
{
    EXPECT_EQ(full_hold().Dump(),
              "SIPCCMsg_Client_AgentHoldCall\n"
              "ManagerID        = m1\n"
              "toAcdOrUserState = 2\n"
              "heldParty        = u1");

    // The client's transfer names the party types; the others print them as numbers.
    EXPECT_EQ(full_client_transfer().Dump(),
              "SIPCCMsg_Client_TransferCall\n"
              "otherPartyType = Agent\t\t \n"
              "userLineNo     = L1\n"
              "userLineIp     = 10.0.0.2\n"
              "userLinePort   = 4000\n"
              "thePartyType   = User\t\t \n"
              "agentUUIData   = uu\n"
              "needReturn     = 1\n"
              "IsWebPSTNAgent = 1\n"
              "theParty       = u1\n"
              "presideAgent   = a1\n"
              "otherParty     = a2\n"
              "trans          = udp/rtp\n"
              "codec          = G729\n"
              "unit           = 20");

    SIPCCMsg_Client_BeforeTransfer before;
    before.presideAgent = "a1";
    before.otherParty = "a2";
    before.theParty = "u1";
    before.otherPartyType = 1;
    // The dump below has no line for this value.
    before.extraValue = 9;
    EXPECT_EQ(before.Dump(),
              "SIPCCMsg_Client_BeforeTransfer\n"
              "otherPartyType = 1\n"
              "theParty       = u1\n"
              "presideAgent   = a1\n"
              "otherParty     = a2");
}
