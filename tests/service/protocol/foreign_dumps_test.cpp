/*
 * Fills messages field by field and compares the text that message_to_string gives for them,
 * character by character, with literal dumps. The last test makes one message of each type in its
 * list, checks that the dump opens with the type's name, and checks that CIPCCMsgExchanger neither
 * encodes nor decodes it. The expected literals keep uneven label widths, missing equals signs and
 * a closing line feed, because these differ from type to type and the dump has to reproduce them
 * exactly.
 */
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/foreign_dumps.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_names.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace quorvex::foreign;
using quorvex::message_to_string;

namespace {

// Pairs are printed in the order they were added, so this list must come out as [p=udp/rtp,c=8];
// two tests rely on that text.
MediaInfoList udp_media()
{
    MediaInfoList list;
    list.Add("p", "udp/rtp");
    list.Add("c", "8");
    return list;
}

// memcpy keeps the two bytes in the order given, as a port field holds them when it is copied from
// the network, whatever the byte order of the host. For 0x1F, 0x90 the dump has to print 0x1F90,
// which is 8080.
uint16_t port_from_wire_bytes(unsigned char high, unsigned char low)
{
    const unsigned char bytes[2] = {high, low};
    uint16_t port;
    std::memcpy(&port, bytes, 2);
    return port;
}

}  // namespace

TEST(ForeignDumps, HeartBeatResponseWithServiceCode)
{
    SIPCCMsg_HeartBeatResponse m;
    m.ServiceCode = 7;
    // No line here assigns msgClass, so the constructor must have set it.
    EXPECT_EQ(m.msgClass, quorvex::Class_HeartBeat);
    EXPECT_EQ(message_to_string(m), "SIPCCMsg_HeartBeatResponse\nServiceCode       = 7");
}

TEST(ForeignDumps, LabelsWithoutEqualsSign)
{
    SIPCCMsg_Client_MediaRequestConf m;
    // A negative value checks that the number is printed as signed. The texts left unset still get
    // their label lines, which then end in blanks.
    m.mediaType = -2;
    m.account = "a1";
    m.callID = "c-9";
    EXPECT_EQ(message_to_string(m),
              "SIPCCMsg_Client_MediaRequestConf\n"
              "mediaType   -2\n"
              "account     a1\n"
              "targetName  \n"
              "netPath     \n"
              "callID      c-9");
}

TEST(ForeignDumps, AddressesPortsAndMediaList)
{
    SIPCCMsg_Client_UserAnswerCall m;
    m.theotherPartyType = 1;
    m.userLineNo = "8001";
    // inet_addr returns network byte order, which is the order the dump expects in an address
    // field.
    m.userLineIp = inet_addr("10.1.2.3");
    m.userLinePort = port_from_wire_bytes(0x1F, 0x90);
    m.privateData = "pd";
    m.asd = udp_media();
    EXPECT_EQ(message_to_string(m),
              "SIPCCMsg_Client_UserAnswerCall\n"
              "theotherPartyType = 1\n"
              "outDialType       = 0\n"
              "userLineNo        = 8001\n"
              "userLineIp        = 10.1.2.3\n"
              "userLinePort      = 8080\n"
              "toAcdOrUserState  = 0\n"
              "managerId         = \n"
              "connectPhoneNo    = \n"
              "handleId          = \n"
              "privateData       = pd\n"
              "lineType          = 0\n"
              "userName          = \n"
              "theOtherParty     = \n"
              "asd               = [p=udp/rtp,c=8]");
}

TEST(ForeignDumps, UnsignedNumberAndServerKindNames)
{
    SIPCCMsg_OneKeySwitch_ServerHeartBeatConf beat;
    beat.resultCode = -1;
    beat.ServiceID = 12;
    // This is above 2147483647, so a signed conversion would print -294967296 instead.
    beat.sendtime = 4000000000u;
    EXPECT_EQ(message_to_string(beat),
              "SIPCCMsg_OneKeySwitch_ServerHeartBeatConf\n"
              "resultCode = -1\n"
              "ServiceID  = 12\n"
              "sendtime   = 4000000000");

    SIPCCMsg_OneKeySwitch_ServiceTimeout timeout;
    // The type fields print as names while the ID fields print as numbers. A value without a name
    // must give the word unknown rather than its number.
    timeout.ServiceType = 18;
    timeout.ServiceID = 3;
    timeout.SelfServiceType = 100;  // no such kind
    timeout.SelfServiceID = 4;
    EXPECT_EQ(message_to_string(timeout),
              "SIPCCMsg_OneKeySwitch_ServiceTimeout\n"
              "ServiceType      = ESI_RedirectServer\n"
              "ServiceID        = 3\n"
              "SelfServiceType  = unknown\n"
              "SelfServiceID    = 4");
}

TEST(ForeignDumps, PartyTypeNameAndIrregularLabel)
{
    SIPCCMsg_CProxy_CMakeCall m;
    m.account = "cc1";
    m.targetName = "4001";
    // The name for 1 is followed by blanks up to the line feed, and they are part of the expected
    // text. The audioStreamDescription label is longer than the column of the others, so its
    // equals sign stands further right.
    m.targetType = 1;
    m.audioStreamDescription = udp_media();
    EXPECT_EQ(message_to_string(m),
              "SIPCCMsg_CProxy_CMakeCall\n"
              "account         = cc1\n"
              "targetName      = 4001\n"
              "targetType      = Agent       \n"
              "callerNoForSend = \n"
              "uuiDate         = \n"
              "netPath         = \n"
              "targetPosition  = \n"
              "audioStreamDescription = [p=udp/rtp,c=8]");

    SIPCCMsg_Login_CCLoginConf conf;
    conf.cause = "busy";
    conf.loginResult = 2;
    EXPECT_EQ(message_to_string(conf), "SIPCCMsg_Login_CCLoginConf\ncause = busy\nloginResult = 2");
}

TEST(ForeignDumps, MessageCallInfoEndsWithLineFeed)
{
    SIPCCMsg_Client_MessageCallInfo m;
    m.callType = 2;
    m.callID = "id";
    m.phoneNumber = "13800000000";
    m.endTime = "2024-01-02 03:04:05";
    EXPECT_EQ(message_to_string(m),
              "SIPCCMsg_Client_MessageCallInfo\n"
              "callType       = 2\n"
              "callID       = id\n"
              "phoneNumber      = 13800000000\n"
              "callerName       = \n"
              "agentname     = \n"
              "startTime  = \n"
              "endTime  = 2024-01-02 03:04:05\n");
}

TEST(ForeignDumps, EveryForeignTypeDumpsUnderItsHeaderAndStaysOffTheWire)
{
    // The loop below covers a type only if it is listed here.
    std::vector<std::unique_ptr<SIPCCMessage>> all;
    all.emplace_back(new SIPCCMsg_Client_UserHangupCall);
    all.emplace_back(new SIPCCMsg_Client_MediaRequestConf);
    all.emplace_back(new SIPCCMsg_Client_UserAnswerCall);
    all.emplace_back(new SIPCCMsg_Client_CallUserConf);
    all.emplace_back(new SIPCCMsg_Client_QueryGWLanInfo);
    all.emplace_back(new SIPCCMsg_HeartBeatResponse);
    all.emplace_back(new SIPCCMsg_Client_UserAnswerCall_Real);
    all.emplace_back(new SIPCCMsg_OneKeySwitch_ServerHeartBeatConf);
    all.emplace_back(new SIPCCMsg_OneKeySwitch_ServiceRegisterConf);
    all.emplace_back(new SIPCCMsg_OneKeySwitch_ServiceConfirm);
    all.emplace_back(new SIPCCMsg_OneKeySwitch_ServiceConfirmConf);
    all.emplace_back(new SIPCCMsg_OneKeySwitch_ServiceTimeout);
    all.emplace_back(new SIPCCMsg_Gateway_UserLeaveConference);
    all.emplace_back(new SIPCCMsg_OneKeySwitch_SwitchService_Ctrl);
    all.emplace_back(new SIPCCMsg_CClient_Login);
    all.emplace_back(new SIPCCMsg_Login_CCLoginConf);
    all.emplace_back(new SIPCCMsg_CProxy_HeartBeatConf);
    all.emplace_back(new SIPCCMsg_CClient_CMakeCall);
    all.emplace_back(new SIPCCMsg_CProxy_CMakeCallConf);
    all.emplace_back(new SIPCCMsg_CProxy_CMakeCall);
    all.emplace_back(new SIPCCMsg_CProxy_CallDelivered);
    all.emplace_back(new SIPCCMsg_CClient_CallArrived);
    all.emplace_back(new SIPCCMsg_CProxy_CallArrived);
    all.emplace_back(new SIPCCMsg_CClient_CallAnswered);
    all.emplace_back(new SIPCCMsg_CProxy_CallAnswered);
    all.emplace_back(new SIPCCMsg_CProxy_CallStart);
    all.emplace_back(new SIPCCMsg_CProxy_QueryGW);
    all.emplace_back(new SIPCCMsg_CProxy_CMakeCall2);
    all.emplace_back(new SIPCCMsg_CClient_HangupCall);
    all.emplace_back(new SIPCCMsg_CProxy_HangupCall);
    all.emplace_back(new SIPCCMsg_CClient_HangupCallConf);
    all.emplace_back(new SIPCCMsg_Client_MessageCallInfo);

    const std::string wire(16, '\0');
    for (const auto& m : all) {
        // The name looked up by msgType has its first four characters swapped for SIPCCMsg, which
        // gives the class name. This ties the number set by each constructor to its dump: a wrong
        // msgType yields another type's name and the next check fails.
        const std::string header = quorvex::msg_type_name(m->msgType).replace(0, 4, "SIPCCMsg");
        SCOPED_TRACE(header);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The added line feed keeps a longer name from passing, such as
        // SIPCCMsg_Client_UserAnswerCall_Real for SIPCCMsg_Client_UserAnswerCall.
        EXPECT_EQ(message_to_string(*m).rfind(header + "\n", 0), 0u);

        std::unique_ptr<char[]> out;
        // Starting at -1 makes the later 0 prove that Serialize wrote the length even though it
        // produced no buffer.
        int32_t length = -1;
        CIPCCMsgExchanger().Serialize(*m, out, length);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_FALSE(CIPCCMsgExchanger().Deserialize(wire.data(), static_cast<int32_t>(wire.size()), *m));
    }
}
