/*
 * Each struct lists its members once, in fields(), and the wire::message base encodes, decodes and
 * logs the message from that list. The calls follow the wire order, while the at() numbers set the
 * order in the log text, and the two often differ. A more() test marks a point where a received
 * message may end; in a fresh object the members after it then keep their start values, some of
 * which are -1, 8 or 99 rather than 0. Where a message carries talkType, it sits in an optional
 * group, travels in network order and is hidden from the log. The ReleaseBuffers() overrides reset
 * chosen members, so a reused object need not equal a new one.
 */
#pragma once
// The messages that carry one call through the agent's hands: delivery, ringing, answer, media
// requests, hang-up and release.
//
// Talk type (talkType): 0 a voice call, 4 a video call, any other value a text-chat talk with a
// web visitor.

#include "service/protocol/CallExtRecord.h"
#include "service/protocol/message_codec.h"
#include "service/protocol/state_names.h"

#include <optional>
#include <cstdint>
#include <string>

// One RTP destination: address, RTP and RTCP ports, all in network order.
struct RtpEndpoint {
    uint32_t ip = 0;
    // Convert before storing or comparing: port 5004 is 0x138C, and on a little-endian machine its
    // network-order form reads as 0x8C13, or 35859.
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
};

// Only callID, keyWord and callerName are required. The rest of the call's description follows in
// groups that a shorter message may leave out, so code that uses a late member must cope with its
// start value.
struct SIPCCMsg_ACD_CallDelivered : quorvex::wire::message<SIPCCMsg_ACD_CallDelivered, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallDelivered";
    // One more than the 22 characters of sipAgentPhoneRtcpPort1, the longest logged name, so the
    // equals signs line up.
    static constexpr int dump_label_column = 23;

    std::optional<std::string> callID;
    std::optional<std::string> keyWord;
    std::optional<std::string> callerName;
    // Keeps -1 in a fresh object when the message ends after the three leading blocks, so -1 means
    // that no caller type arrived.
    int32_t callerType = -1;
    std::optional<std::string> uuiData;
    uint32_t audioIP = 0;
    uint16_t audioPort = 0;
    uint32_t lanIP = 0;
    uint16_t lanMainSockPort = 0;
    std::string gwPartNo;
    std::string wPstnAgentLineNo;
    std::string userLineNo;
    uint32_t userLineIP = 0;
    uint16_t userLinePort = 0;
    std::string comSymbol;
    std::string uuiData2;
    bool bIsFromDept = false;
    // Always all three on the wire, in this order.
    RtpEndpoint sipBoard;
    RtpEndpoint sipTrans;
    RtpEndpoint sipAgentPhone;
    // Sent as a block like uuiData but held in a plain string, so an absent block and an empty one
    // look the same here.
    std::string agentUUIData;
    std::string originalData;
    std::string trans;
    std::string codec;
    int32_t unit = 0;
    uint16_t conferencePort1 = 0;
    uint16_t conferencePort2 = 0;
    std::string SkillGroupID;
    std::string SkillGroupName;
    MediaInfoList mediaInfo;
    uint16_t audioRtpPort = 0;
    // A message that ends before this field leaves 0 in a fresh object, so a delivery without a
    // talk type counts as a voice call.
    int32_t talkType = 0;
    std::string extraText1;
    std::string extraText2;
    CallExtRecord callExt;
    std::string extraText3;

    SIPCCMsg_ACD_CallDelivered() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallDelivered) {}

    // An absent keyWord comes back as an empty string, so callers need no test for a missing
    // block.
    std::string GetKeyWord() const { return keyWord.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The at() numbers run from 1 to 37 over the logged fields. callID leads on the wire but
        // is logged 28th, and callerName is logged before keyWord although it is sent after it.
        f(text_in_block_field("callID", callID).at(28));
        f(text_in_block_field("keyWord", keyWord).at(30));
        f(text_in_block_field("callerName", callerName).at(29));
        if (!f.more()) return;
        // as() changes the log text alone; the wire and the member keep the plain number.
        f(int32_field("callerType", callerType).at(1).as(quorvex::party_type_name_tabbed));
        f(text_in_block_field("uuiData", uuiData).at(31));
        f(ipv4_field("audioIP", audioIP).at(2));
        f(port_field("audioPort", audioPort).at(3));
        f(ipv4_field("lanIP", lanIP).at(4));
        f(port_field("lanMainSockPort", lanMainSockPort).at(5));
        if (!f.more()) return;
        f(string_field("gwPartNo", gwPartNo).at(6));
        if (!f.more()) return;
        f(string_field("wPstnAgentLineNo", wPstnAgentLineNo).at(7));
        f(string_field("userLineNo", userLineNo).at(8));
        f(ipv4_field("userLineIP", userLineIP).at(9));
        f(port_field("userLinePort", userLinePort).at(10));
        if (!f.more()) return;
        f(string_field("comSymbol", comSymbol).at(11));
        if (!f.more()) return;
        f(string_field("uuiData2", uuiData2).at(12));
        if (!f.more()) return;
        f(bool_field("bIsFromDept", bIsFromDept).at(13));
        if (!f.more()) return;
        // The three endpoints are spelled out as nine fields of one group: address, RTP port and
        // RTCP port for the board, then the trans, then the agent phone. A message that holds one
        // endpoint must hold them all, and an endpoint not in use still takes its place.
        f(ipv4_field("sipBoardIP", sipBoard.ip).at(15));
        f(port_field("sipBoardRtpPort", sipBoard.rtpPort).at(16));
        f(port_field("sipBoardRtcpPort", sipBoard.rtcpPort).at(17));
        f(ipv4_field("sipTransIP", sipTrans.ip).at(18));
        f(port_field("sipTransRtpPort", sipTrans.rtpPort).at(19));
        f(port_field("sipTransRtcpPort", sipTrans.rtcpPort).at(20));
        f(ipv4_field("sipAgentPhoneIP1", sipAgentPhone.ip).at(21));
        f(port_field("sipAgentPhoneRtpPort1", sipAgentPhone.rtpPort).at(22));
        f(port_field("sipAgentPhoneRtcpPort1", sipAgentPhone.rtcpPort).at(23));
        if (!f.more()) return;
        f(text_block_field("agentUUIData", agentUUIData).at(32));
        if (!f.more()) return;
        // Logged 14th, between bIsFromDept and the endpoints, although it is sent after both.
        f(string_field("originalData", originalData).at(14));
        if (!f.more()) return;
        f(string_field("trans", trans).at(33));
        f(string_field("codec", codec).at(34));
        f(int32_field("unit", unit).at(35));
        if (!f.more()) return;
        f(port_field("conferencePort1", conferencePort1).at(24));
        f(port_field("conferencePort2", conferencePort2).at(25));
        if (!f.more()) return;
        f(string_field("SkillGroupID", SkillGroupID).at(26));
        f(string_field("SkillGroupName", SkillGroupName).at(27));
        if (!f.more()) return;
        f(media_info_field("mediaInfo", mediaInfo).at(36));
        if (!f.more()) return;
        f(port_field("audioRtpPort", audioRtpPort).at(37));
        if (!f.more()) return;
        // Reading this in the wrong byte order would change the kind of call: a video call's 4
        // goes out as 00 00 00 04, and taken the other way round it is 67108864, which counts as a
        // text chat.
        f(int32_net_field("talkType", talkType).hide());
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        f(string_field("extraText2", extraText2).hide());
        // Tests for the record's smallest size, not just for some bytes. A remainder too short to
        // hold a record ends the message here, where more() would let the record be read past the
        // end and the whole message be refused. extraText3 is then not read either.
        if (!f.remains(CallExtRecord::kMinimumSize)) return;
        f(record("callExt", callExt).hide());
        if (!f.more()) return;
        f(string_field("extraText3", extraText3).hide());
    }

    // Frees the blocks through the base and then puts back the members named here. Members not
    // named, such as talkType or mediaInfo, are not reset by this override, so a fresh object is
    // the surer start for a new call.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        callerType = -1;
        audioIP = 0;
        audioPort = 0;
        comSymbol.clear();
        uuiData2.clear();
        bIsFromDept = false;
        // Assigning a new endpoint zeroes the address and both ports in one step.
        sipBoard = RtpEndpoint();
    }
};

struct SIPCCMsg_ACD_CallArriveToAgent : quorvex::wire::message<SIPCCMsg_ACD_CallArriveToAgent, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallArriveToAgent";
    static constexpr int dump_label_column = 23;

    std::optional<std::string> agentID;
    uint32_t lanIP = 0;
    uint16_t lanMainSockPort = 0;
    std::string agentExtNo;
    // The agent phone's endpoint is held in three separate members here, not in an RtpEndpoint,
    // but goes out in the same order: address, RTP port, RTCP port.
    uint32_t sipAgentPhoneIP1 = 0;
    uint16_t sipAgentPhoneRtpPort1 = 0;
    uint16_t sipAgentPhoneRtcpPort1 = 0;
    MediaInfoList mediaInfo;
    // Goes through string_field here, while SIPCCMsg_ACD_CallDelivered sends its callID as a
    // block. The two field lists cannot be copied from one another.
    std::string callID;
    std::string agentNickName;
    std::string callingAgentID;
    std::string extraText1;
    int32_t talkType = 0;

    SIPCCMsg_ACD_CallArriveToAgent() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallArriveToAgent) {}

    std::string get_agent_id() const { return agentID.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("agentID", agentID).at(7));
        f(ipv4_field("lanIP", lanIP).at(1));
        f(port_field("lanMainSockPort", lanMainSockPort).at(2));
        if (!f.more()) return;
        // Sent before the phone's address and ports but logged after them, as at(6) shows.
        f(string_field("agentExtNo", agentExtNo).at(6));
        if (!f.more()) return;
        f(ipv4_field("sipAgentPhoneIP1", sipAgentPhoneIP1).at(3));
        f(port_field("sipAgentPhoneRtpPort1", sipAgentPhoneRtpPort1).at(4));
        f(port_field("sipAgentPhoneRtcpPort1", sipAgentPhoneRtcpPort1).at(5));
        if (!f.more()) return;
        f(media_info_field("mediaInfo", mediaInfo).at(11));
        if (!f.more()) return;
        f(string_field("callID", callID).at(8));
        f(string_field("agentNickName", agentNickName).at(9));
        f(string_field("callingAgentID", callingAgentID).at(10));
        if (!f.more()) return;
        // extraText1 comes before talkType in this message and after it in
        // SIPCCMsg_ACD_CallDelivered. The order must be kept for each message, because the wire
        // depends on it.
        f(string_field("extraText1", extraText1).hide());
        if (!f.more()) return;
        f(int32_net_field("talkType", talkType).hide());
    }
};

// The two names are required, and what follows may be cut short group by group. The phone's
// address and its two ports stay together in one group.
struct SIPCCMsg_Client_AgentCallReceived
    : quorvex::wire::message<SIPCCMsg_Client_AgentCallReceived, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentCallReceived";
    static constexpr int dump_label_column = 23;

    std::optional<std::string> agentID;
    std::optional<std::string> theOtherParty;
    uint32_t lanIp = 0;
    std::string agentExtNo;
    uint32_t sipAgentPhoneIP1 = 0;
    uint16_t sipAgentPhoneRtpPort1 = 0;
    uint16_t sipAgentPhoneRtcpPort1 = 0;
    // -1 stands for a state that was not given, in a fresh object whose message ends before this
    // field as well as in one that was never filled in.
    int32_t toAcdOrUserState = -1;
    std::string nickName;
    MediaInfoList mediaInfo;
    int32_t talkType = 0;
    int32_t recordMode = 0;

    SIPCCMsg_Client_AgentCallReceived()
        : message(quorvex::Class_Client, quorvex::Type_Client_AgentCallReceived) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("agentID", agentID).at(8));
        f(text_in_block_field("theOtherParty", theOtherParty).at(9));
        if (!f.more()) return;
        f(ipv4_field("lanIp", lanIp).at(1));
        if (!f.more()) return;
        f(string_field("agentExtNo", agentExtNo).at(2));
        if (!f.more()) return;
        f(ipv4_field("sipAgentPhoneIP1", sipAgentPhoneIP1).at(3));
        f(port_field("sipAgentPhoneRtpPort1", sipAgentPhoneRtpPort1).at(4));
        f(port_field("sipAgentPhoneRtcpPort1", sipAgentPhoneRtcpPort1).at(5));
        if (!f.more()) return;
        f(int32_field("toAcdOrUserState", toAcdOrUserState).at(6));
        if (!f.more()) return;
        f(string_field("nickName", nickName).at(7));
        if (!f.more()) return;
        f(media_info_field("mediaInfo", mediaInfo).at(10));
        if (!f.more()) return;
        f(int32_net_field("talkType", talkType).hide());
        if (!f.more()) return;
        // The label is written out by hand, so a change to dump_label_column does not move its
        // equals sign.
        f(int32_field("recordMode", recordMode).at(11).label("recordMode              = "));
    }
};

// The parties and the type of the other one are required. The rest grew into many small groups, so
// a sender may stop early, but it cannot skip a group: to send talkType it must also send
// everything before it.
struct SIPCCMsg_Client_AgentAnswerCall : quorvex::wire::message<SIPCCMsg_Client_AgentAnswerCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentAnswerCall";
    static constexpr int dump_label_column = 21;

    std::optional<std::string> agentID;
    std::optional<std::string> theOtherParty;
    int32_t theotherPartyType = -1;
    std::string callId;
    std::string managerId;
    std::string corpName;
    int32_t toAcdOrUserState = -1;
    std::string extPhoneNo;
    std::string recordFilePath;
    int32_t RecordMode = 0;
    // Flag, address and port each have a more() test in front of them, so a message may end after
    // the flag. A true flag alone does not prove that an address and a port arrived.
    bool the3rd_media_valid = false;
    std::string the3rd_media_address;
    uint16_t the3rd_media_port = 0;
    std::string extraText1;
    int32_t talkType = 0;

    SIPCCMsg_Client_AgentAnswerCall() : message(quorvex::Class_Client, quorvex::Type_Client_AgentAnswerCall) {}

    // Assigning a string makes the block present even when the text is empty; it is absent only
    // while nothing has been assigned or after a release.
    void SetAgentID(const std::string& text) { agentID = text; }
    void SetTheOtherParty(const std::string& text) { theOtherParty = text; }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The agent comes first here, whereas SIPCCMsg_Client_AgentHangupCall sends the other
        // party first.
        f(text_in_block_field("agentID", agentID).at(12));
        f(text_in_block_field("theOtherParty", theOtherParty).at(13));
        f(int32_field("theotherPartyType", theotherPartyType).at(1));
        if (!f.more()) return;
        f(string_field("callId", callId).at(2));
        if (!f.more()) return;
        // managerId and corpName form one group, so a message that ends between them is malformed.
        f(string_field("managerId", managerId).at(3));
        f(string_field("corpName", corpName).at(4));
        if (!f.more()) return;
        f(int32_field("toAcdOrUserState", toAcdOrUserState).at(5));
        if (!f.more()) return;
        f(string_field("extPhoneNo", extPhoneNo).at(6));
        if (!f.more()) return;
        f(string_field("recordFilePath", recordFilePath).at(7));
        if (!f.more()) return;
        f(int32_field("RecordMode", RecordMode).at(8));
        if (!f.more()) return;
        f(bool_field("the3rd_media_valid", the3rd_media_valid).at(9));
        if (!f.more()) return;
        f(string_field("the3rd_media_address", the3rd_media_address).at(10));
        if (!f.more()) return;
        f(port_field("the3rd_media_port", the3rd_media_port).at(11));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        if (!f.more()) return;
        f(int32_net_field("talkType", talkType).hide());
    }

    // Puts theotherPartyType back to -1 as well as freeing the blocks, so the type of an earlier
    // party does not outlive its name.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        theotherPartyType = -1;
    }
};

struct SIPCCMsg_ACD_CallEstablished : quorvex::wire::message<SIPCCMsg_ACD_CallEstablished, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallEstablished";
    static constexpr int dump_label_column = 23;

    std::optional<std::string> theOtherParty;
    uint32_t relayIP = 0;
    uint16_t relayPort = 0;
    // Starts at 99 as natType does in the login message. It is in the required group, so a decoded
    // message brings its own value.
    int32_t remoteNatType = 99;
    int32_t outDialType = 0;
    std::string ipPhoneNo_User;
    std::string ipPhoneNo_AgentExt;
    std::string userLineNo;
    uint32_t userLineIp = 0;
    uint16_t userLinePort = 0;
    std::string handleId;
    std::string nickName;
    MediaInfoList mediaInfo;
    std::string callID;
    std::string callingAgentID;
    int32_t talkType = 0;
    std::string extraText1;

    SIPCCMsg_ACD_CallEstablished() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallEstablished) {}

    // Returns a copy, empty when the block is absent.
    std::string get_the_other_party() const { return theOtherParty.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("theOtherParty", theOtherParty).at(12));
        f(ipv4_field("relayIP", relayIP).at(1));
        f(port_field("relayPort", relayPort).at(2));
        f(int32_field("remoteNatType", remoteNatType).at(3));
        if (!f.more()) return;
        // The dial type and the two phone numbers share a group, as do the three user line fields
        // after them; each group is sent whole or not at all.
        f(int32_field("outDialType", outDialType).at(4));
        f(string_field("ipPhoneNo_User", ipPhoneNo_User).at(5));
        f(string_field("ipPhoneNo_AgentExt", ipPhoneNo_AgentExt).at(6));
        if (!f.more()) return;
        f(string_field("userLineNo", userLineNo).at(7));
        f(ipv4_field("userLineIp", userLineIp).at(8));
        f(port_field("userLinePort", userLinePort).at(9));
        if (!f.more()) return;
        f(string_field("handleId", handleId).at(10));
        if (!f.more()) return;
        f(string_field("nickName", nickName).at(11));
        if (!f.more()) return;
        // Sent before callID and callingAgentID but logged after them, at 15 against 13 and 14.
        f(media_info_field("mediaInfo", mediaInfo).at(15));
        if (!f.more()) return;
        f(string_field("callID", callID).at(13));
        f(string_field("callingAgentID", callingAgentID).at(14));
        if (!f.more()) return;
        // Here talkType comes before extraText1, the reverse of SIPCCMsg_ACD_CallArriveToAgent.
        f(int32_net_field("talkType", talkType).hide());
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
    }

    // Clears the relay address and port together with the block, so a released message does not
    // point at the relay of a finished call.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        relayIP = 0;
        relayPort = 0;
    }
};

// Class 7, though its type carries the ACD's family word.
struct SIPCCMsg_ACD_CallEstablished_Real
    : quorvex::wire::message<SIPCCMsg_ACD_CallEstablished_Real, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallEstablished_Real";
    static constexpr int dump_label_column = 18;

    // The two blocks lead on the wire but close the log text, at 6 and 7.
    std::optional<std::string> userName;
    std::optional<std::string> theOtherParty;
    int32_t theotherPartyType = -1;
    int32_t outDialType = 0;
    std::string userLineNo;
    uint32_t userLineIp = 0;
    uint16_t userLinePort = 0;
    std::string extraText1;

    // The class number and the type number come from different families, so code that picks a
    // message by its numbers must look for this type under the client class.
    SIPCCMsg_ACD_CallEstablished_Real()
        : message(quorvex::Class_Client, quorvex::Type_ACD_CallEstablished_Real) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("userName", userName).at(6));
        f(text_in_block_field("theOtherParty", theOtherParty).at(7));
        f(int32_field("theotherPartyType", theotherPartyType).at(1));
        if (!f.more()) return;
        f(int32_field("outDialType", outDialType).at(2));
        if (!f.more()) return;
        f(string_field("userLineNo", userLineNo).at(3));
        f(ipv4_field("userLineIp", userLineIp).at(4));
        f(port_field("userLinePort", userLinePort).at(5));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
    }

    // With the party's block gone its type is put back to -1, the start value; outDialType and the
    // user line are not reset by this override.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        theotherPartyType = -1;
    }
};

// The layout the user-state server's established and released reports share; each keeps its own
// dump header and label width.
template <class Derived>
struct ustate_call_report : quorvex::wire::message<Derived, SIPCCMsg_UState> {
    // Sole required field of both reports. The two extra texts behind it come as a pair and stay
    // out of the log.
    std::optional<std::string> theOtherParty;
    std::string extraText1;
    std::string extraText2;

    std::string get_the_other_party() const { return theOtherParty.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("theOtherParty", theOtherParty));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        f(string_field("extraText2", extraText2).hide());
    }

protected:
    // Protected, so just the concrete reports can be built. The base is written out in full
    // because it depends on Derived, and the short name message would not be found inside this
    // template.
    explicit ustate_call_report(int32_t msg_type)
        : quorvex::wire::message<Derived, SIPCCMsg_UState>(quorvex::Class_UState, msg_type) {}
};

struct SIPCCMsg_UState_CallEstablished : ustate_call_report<SIPCCMsg_UState_CallEstablished> {
    static constexpr const char* dump_name = "SIPCCMsg_UState_CallEstablished";
    // theOtherParty is the one logged field and has 13 characters, so this column pads it with 4
    // spaces and the released report's column of 14 with one.
    static constexpr int dump_label_column = 17;

    SIPCCMsg_UState_CallEstablished() : ustate_call_report(quorvex::Type_UState_CallEstablished) {}
};

struct SIPCCMsg_UState_CallReleased : ustate_call_report<SIPCCMsg_UState_CallReleased> {
    static constexpr const char* dump_name = "SIPCCMsg_UState_CallReleased";
    static constexpr int dump_label_column = 14;

    SIPCCMsg_UState_CallReleased() : ustate_call_report(quorvex::Type_UState_CallReleased) {}
};

// mediaType and seq are enough for a valid request. callID and targetName follow as a pair, then
// extraValue1 alone, then the last four fields together.
struct SIPCCMsg_Client_MediaRequest : quorvex::wire::message<SIPCCMsg_Client_MediaRequest, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_MediaRequest";
    static constexpr int dump_label_column = 11;

    int32_t mediaType = -1;
    int32_t seq = 0;
    std::optional<std::string> callID;
    std::optional<std::string> targetName;
    int32_t extraValue1 = -1;
    std::string extraText1;
    // Sent through ipv4_field despite its plain name, so store the address as it is in network
    // order and do not convert it as a number.
    uint32_t extraValue2 = 0;  // the transmit server's address, network order
    int16_t extraShort = 0;
    std::string extraText2;

    SIPCCMsg_Client_MediaRequest() : message(quorvex::Class_Client, quorvex::Type_Client_MediaRequest) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("mediaType", mediaType));
        f(int32_field("seq", seq));
        if (!f.more()) return;
        f(text_in_block_field("callID", callID));
        f(text_in_block_field("targetName", targetName));
        if (!f.more()) return;
        f(int32_field("extraValue1", extraValue1).hide());
        if (!f.more()) return;
        // These four are one group: a request that gives the transmit server's address must also
        // give both texts and extraShort, even if they are empty or 0.
        f(string_field("extraText1", extraText1).hide());
        f(ipv4_field("extraValue2", extraValue2).hide());
        f(int16_field("extraShort", extraShort).hide());
        f(string_field("extraText2", extraText2).hide());
    }

    // Puts mediaType back to -1 so that a released request does not name a medium; seq is not
    // reset here.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        mediaType = -1;
    }
};

struct SIPCCMsg_ACD_MediaRequest : quorvex::wire::message<SIPCCMsg_ACD_MediaRequest, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_MediaRequest";
    static constexpr int dump_label_column = 20;

    std::optional<std::string> callID;
    int32_t mediaType = -1;
    int32_t seq = 0;
    // The address and the port are read as one group after the required fields. A message without
    // them leaves both at 0 in a fresh object, which selects the configured server and port.
    uint32_t transmitServerIP = 0;    // 0: the configured transmit server
    uint16_t transmitServerPort = 0;  // 0: the configured port
    std::string account;
    std::string netPath;

    SIPCCMsg_ACD_MediaRequest() : message(quorvex::Class_ACD, quorvex::Type_ACD_MediaRequest) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The first three labels are padded to a narrower column than the rest.
        f(text_in_block_field("callID", callID).at(3).label("callID    = "));
        // In these three labels the equals sign follows 10 characters, while dump_label_column is
        // 20; changing the column therefore leaves them as they are.
        f(int32_field("mediaType", mediaType).at(1).label("mediaType = "));
        f(int32_field("seq", seq).at(2).label("seq       = "));
        if (!f.more()) return;
        f(ipv4_field("transmitServerIP", transmitServerIP).at(5));
        f(port_field("transmitServerPort", transmitServerPort).at(6));
        if (!f.more()) return;
        // Logged fourth, ahead of the server's address and port, although it is sent after them.
        f(string_field("account", account).at(4));
        f(string_field("netPath", netPath).at(7));
    }

    // The server address and port are not reset by this override, so a reused request may still
    // name the earlier server instead of falling back to the configured one.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        mediaType = -1;
    }
};

struct SIPCCMsg_Client_AgentHangupCall : quorvex::wire::message<SIPCCMsg_Client_AgentHangupCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentHangupCall";
    static constexpr int dump_label_column = 17;

    std::optional<std::string> theOtherParty;
    std::optional<std::string> agentID;
    int32_t agentJoinType = -1;
    bool bAgentAssigned = false;
    std::optional<std::string> callID;
    int32_t toAcdOrUserState = -1;
    int32_t talkType = 0;

    SIPCCMsg_Client_AgentHangupCall() : message(quorvex::Class_Client, quorvex::Type_Client_AgentHangupCall) {}

    // As in SIPCCMsg_Client_AgentAnswerCall, each setter makes its block present even for an empty
    // text, so leave it uncalled to send an absent block.
    void SetTheOtherParty(const std::string& text) { theOtherParty = text; }
    void SetAgentID(const std::string& text) { agentID = text; }
    void SetCallID(const std::string& text) { callID = text; }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The other party goes before the agent. Both are text blocks, so swapping the two calls
        // would still decode without error but put each name into the wrong member.
        f(text_in_block_field("theOtherParty", theOtherParty).at(5));
        f(text_in_block_field("agentID", agentID).at(4));
        f(int32_field("agentJoinType", agentJoinType).at(1));
        f(bool_field("bAgentAssigned", bAgentAssigned).at(2));
        if (!f.more()) return;
        // callID is a block that may be missing: a message that ends before it still says who
        // hangs up on whom.
        f(text_in_block_field("callID", callID).at(6));
        if (!f.more()) return;
        f(int32_field("toAcdOrUserState", toAcdOrUserState).at(3));
        if (!f.more()) return;
        f(int32_net_field("talkType", talkType).hide());
    }

    // Returns the join type and the assigned flag to their start values along with the blocks.
    // toAcdOrUserState and talkType are not touched here.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        agentJoinType = -1;
        bAgentAssigned = false;
    }
};

struct SIPCCMsg_ACD_CallReleased : quorvex::wire::message<SIPCCMsg_ACD_CallReleased, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallReleased";
    static constexpr int dump_label_column = 16;

    std::optional<std::string> releasedParty;
    bool bIsPresideAgent = false;
    // Sent before talkType and in an earlier group. A message that ends between the two leaves
    // talkType at 0 in a fresh object, which marks a voice call, and the key then has no meaning.
    std::string chatTalkKey;  // the text-chat talk that ended, when talkType is 1 or more
    std::string extraText1;
    std::string toAgentID;
    int32_t talkType = 0;
    // Starts at 8, which a fresh object keeps when the message ends before this last field; a
    // sender that means 0 has to send it.
    int32_t extraValue1 = 8;

    SIPCCMsg_ACD_CallReleased() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallReleased) {}

    std::string get_released_party() const { return releasedParty.value_or(std::string()); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("releasedParty", releasedParty).at(2));
        f(bool_field("bIsPresideAgent", bIsPresideAgent).at(1));
        if (!f.more()) return;
        // The two hidden texts and toAgentID form one group, so an empty chatTalkKey is still sent
        // when toAgentID is needed.
        f(string_field("chatTalkKey", chatTalkKey).hide());
        f(string_field("extraText1", extraText1).hide());
        f(string_field("toAgentID", toAgentID).at(3));
        if (!f.more()) return;
        f(int32_net_field("talkType", talkType).hide());
        if (!f.more()) return;
        // In network order like talkType, so the start value 8 goes out as 00 00 00 08.
        f(int32_net_field("extraValue1", extraValue1).hide());
    }
};

struct SIPCCMsg_ACD_RecInfo2Client : quorvex::wire::message<SIPCCMsg_ACD_RecInfo2Client, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_RecInfo2Client";
    static constexpr int dump_label_column = 17;

    std::string invokeID;
    std::string fullPathFileName;

    SIPCCMsg_ACD_RecInfo2Client() : message(quorvex::Class_ACD, quorvex::Type_ACD_RecInfo2Client) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Neither field has a more() test in front of it, so both are required and a message
        // without the file name is malformed.
        f(string_field("invokeID", invokeID));
        f(string_field("fullPathFileName", fullPathFileName));
    }
};
