/*
 * Declares the messages that place calls and carry the answers, each as plain data members plus
 * one fields() template that walks them in wire order. The base message<> receives the derived
 * struct as a template argument, so the codec can run that one list with different visitors f.
 * Where f.more() returns false the walk ends early, and the members after that point keep the
 * values they already had. The order of the f(...) calls and the places of the more() checks are
 * therefore part of the protocol, and a change to either changes what peers read.
 */
#pragma once
// Messages that place calls: the calls to an agent, a skill group or an outside number and their
// answers, the bound-phone dial, the area-code query, the data center's caller-number count, the
// extension look-up and the platform's request that the agent dial a device.

#include "service/protocol/message_codec.h"
#include "service/protocol/state_names.h"
#include "service/protocol/wire_byte_counted_text.h"

#include <string>

// Call to a colleague, a skill group or an outside number.
struct SIPCCMsg_Client_AgentMakeCall : quorvex::wire::message<SIPCCMsg_Client_AgentMakeCall, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentMakeCall";
    static constexpr bool dump_newline_at_end = true;

    std::string callID;
    std::string agentID;
    int32_t targetType = -1;
    std::string targetPosition;
    std::string calledNum;
    std::string corporationName;
    std::string callerNoForSend;
    std::string curVersion;
    std::string userLineNo;
    // Only sipTrunkPort goes through port_host_field in this message; the other ports use
    // port_field. Store each value in the byte order that its helper in fields() expects.
    uint32_t userLineIp = 0;
    uint16_t userLinePort = 0;
    std::string wpAgentID;
    std::string extraText1;
    std::string outdialPrefixNo;
    uint32_t sipBoardIP = 0;
    uint16_t sipBoardRtpPort = 0;
    uint16_t sipBoardRtcpPort = 0;
    uint32_t sipTransIP = 0;
    uint16_t sipTransRtpPort = 0;
    uint16_t sipTransRtcpPort = 0;
    uint32_t sipAgentPhoneIP1 = 0;
    uint16_t sipAgentPhoneRtpPort1 = 0;
    uint16_t sipAgentPhoneRtcpPort1 = 0;
    std::string originalData;
    std::string comSymbol;
    int32_t toAcdOrUserState = -1;
    std::string operatorsInfo;
    std::string managerId;
    MediaInfoList mediaInfo;
    int32_t extraValue1 = 0;
    int32_t extraValue2 = -1;
    std::string extraText2;
    std::string extraText3;
    std::string extraText4;
    std::string extraText5;
    std::string extraText6;
    std::string trunkProviderID;
    std::string sipTrunkIP;
    uint16_t sipTrunkPort = 0;  // host order
    std::string departmentID;

    // The class and type numbers are fixed at construction. They tell this layout from the others,
    // so two structs with different fields must not share a pair.
    SIPCCMsg_Client_AgentMakeCall() : message(quorvex::Class_Client, quorvex::Type_Client_AgentMakeCall) {}

    // The count byte carries at most 255 wire bytes: a longer text is refused (logged, false) and
    // the field keeps its value.
    bool SetUUIData(const std::string& text);
    // Returns a reference into the message, not a copy. It follows later changes to the text and
    // must not be used once the message is gone.
    const std::string& get_uui_data() const { return UUIData; }

    // Members are handed over by reference, so a visitor can fill them as well as read them, which
    // is why the method is not const. The using directive stays inside the body so that files
    // including this header do not get the names of quorvex::wire.
    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The walk order and the numbers in at() are two separate orders: callID is visited first
        // with number 23, while targetType comes third with number 1. The numbers 1 to 33 occur
        // once each in this message, so a further numbered field would take 34.
        f(text_in_block_field("callID", callID).at(23));
        f(text_in_block_field("agentID", agentID).at(24));
        f(int32_field("targetType", targetType).at(1).as(quorvex::party_type_name));
        f(text_in_block_field("targetPosition", targetPosition).at(25));
        f(text_in_block_field("calledNum", calledNum).at(26));
        f(text_in_block_field("corporationName", corporationName).at(27));
        // The six fields above are visited without a check and form the required part. From here
        // on the message may end: callerNoForSend and everything after it are then left untouched.
        if (!f.more()) return;
        f(string_field("callerNoForSend", callerNoForSend).at(2));
        if (!f.more()) return;
        f(string_field("curVersion", curVersion).at(3));
        if (!f.more()) return;
        // Line number, address and port stand behind one check, so they are visited together or
        // not at all. A sender that has only the line number must still supply the other two.
        f(string_field("userLineNo", userLineNo).at(4));
        f(ipv4_field("userLineIp", userLineIp).at(5));
        f(port_field("userLinePort", userLinePort).at(6));
        if (!f.more()) return;
        f(string_field("wpAgentID", wpAgentID).at(7));
        if (!f.more()) return;
        // A field with hide() has no position number but keeps its place in the walk. Dropping the
        // call because the value seems of no interest would make every later field start at the
        // wrong byte.
        f(string_field("extraText1", extraText1).hide());
        if (!f.more()) return;
        f(string_field("outdialPrefixNo", outdialPrefixNo).at(8));
        if (!f.more()) return;
        // Three triples of address, RTP port and RTCP port follow behind a single check, nine
        // fields in all. They belong together: a further check between two triples would change
        // where a message is allowed to end.
        f(ipv4_field("sipBoardIP", sipBoardIP).at(10));
        f(port_field("sipBoardRtpPort", sipBoardRtpPort).at(11));
        f(port_field("sipBoardRtcpPort", sipBoardRtcpPort).at(12));
        f(ipv4_field("sipTransIP", sipTransIP).at(13));
        f(port_field("sipTransRtpPort", sipTransRtpPort).at(14));
        f(port_field("sipTransRtcpPort", sipTransRtcpPort).at(15));
        f(ipv4_field("sipAgentPhoneIP1", sipAgentPhoneIP1).at(16));
        f(port_field("sipAgentPhoneRtpPort1", sipAgentPhoneRtpPort1).at(17));
        f(port_field("sipAgentPhoneRtcpPort1", sipAgentPhoneRtcpPort1).at(18));
        if (!f.more()) return;
        // The visitor reaches the private text directly here, without going through SetUUIData().
        // A text read from the wire cannot break the limit, because a one-byte count has no way to
        // announce more than 255 bytes.
        f(byte_counted_text_field("UUIData", UUIData).at(28));  // stops after a final count byte
        if (!f.more()) return;
        f(string_field("originalData", originalData).at(9));
        if (!f.more()) return;
        f(string_field("comSymbol", comSymbol).at(19));
        if (!f.more()) return;
        // This field has number 21 but is visited before operatorsInfo, which has number 20.
        // Sorting the calls by their numbers would look tidier and would change the wire layout.
        f(int32_field("toAcdOrUserState", toAcdOrUserState).at(21));
        if (!f.more()) return;
        f(string_field("operatorsInfo", operatorsInfo).at(20));
        if (!f.more()) return;
        f(string_field("managerId", managerId).at(22));
        if (!f.more()) return;
        f(media_info_field("mediaInfo", mediaInfo).at(29));
        // Goes through int32_net_field, not the int32_field used for targetType, and the two must
        // not be exchanged. The defaults 0 and -1 would hide such a mix-up, since their four bytes
        // are equal, but a 1 read in the opposite byte order becomes 16777216.
        f(int32_net_field("extraValue1", extraValue1).hide());
        if (!f.more()) return;
        // One check covers extraValue2 and the three texts after it. Whoever writes extraValue2
        // must also write extraText2, extraText3 and extraText4, if need be as empty texts.
        f(int32_net_field("extraValue2", extraValue2).hide());
        f(string_field("extraText2", extraText2).hide());
        f(string_field("extraText3", extraText3).hide());
        f(string_field("extraText4", extraText4).hide());
        if (!f.more()) return;
        f(string_field("extraText5", extraText5).hide());
        if (!f.more()) return;
        f(string_field("extraText6", extraText6).hide());
        if (!f.more()) return;
        f(string_field("trunkProviderID", trunkProviderID).at(30));
        f(string_field("sipTrunkIP", sipTrunkIP).at(31));
        // The port is kept in host order, hence the separate helper. Port 5060 is 0x13C4 and is
        // stored as 5060; with its two bytes swapped it would read 0xC413, which is 50195.
        f(port_host_field("sipTrunkPort", sipTrunkPort).at(32));
        if (!f.more()) return;
        // The last field has a check of its own, so a message that ends after sipTrunkPort is
        // still complete. A later addition can follow the same pattern below this line: first a
        // check, then the field.
        f(string_field("departmentID", departmentID).at(33));
    }

private:
    // Private so that outside code has to use SetUUIData(), where the length is held to what the
    // count byte can express. A public member would let a longer text get as far as encoding.
    std::string UUIData;
};

// The outside call, sent once the ACD has confirmed it.
struct SIPCCMsg_Client_AgentMakeCall2 : quorvex::wire::message<SIPCCMsg_Client_AgentMakeCall2, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_AgentMakeCall2";
    static constexpr bool dump_newline_at_end = true;
    // Applies to the encoded length of all fields together, so no single text has a limit of its
    // own: a long recordFilePath leaves less room for uuiData. A length of 1300 is still within
    // the limit, 1301 is over it.
    static constexpr int32_t kEncodedLengthLimit = 1300;

    std::string callID;
    std::string agentID;
    int32_t targetType = -1;
    std::string targetPosition;
    std::string uuiData;
    std::string corporationName;
    std::string callerNoForSend;
    std::string curVersion;
    std::string invokeID;
    int32_t usableTime = 0;
    uint32_t lanIp = 0;
    int32_t calledOperType = -1;
    std::string wpAgentID;
    std::string callTransID;
    std::string managerId;
    std::string corpName;
    std::string extPhoneNo;
    std::string recordFilePath;
    std::string calleeAreaCode;
    std::string nickName;
    int32_t RecordMode = 0;
    uint8_t extraFlag1 = 0;
    std::string departmentID;
    uint8_t extraFlag2 = 0;
    std::string xnum;
    int16_t extraShort = 0;
    MediaInfoList mediaInfo;
    std::string extraText1;
    std::string extraText2;
    std::string trunkProviderID;
    std::string sipTrunkIP;
    uint16_t sipTrunkPort = 0;  // host order

    SIPCCMsg_Client_AgentMakeCall2() : message(quorvex::Class_Client, quorvex::Type_Client_AgentMakeCall2) {}

    // A message longer than the limit is not encoded: nothing is allocated, the result is 0 and a
    // log line tells why the call went nowhere.
    int32_t Encode(std::unique_ptr<char[]>& out) const override;

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Ten fields are required here, up to and including usableTime. callerNoForSend and
        // curVersion are among them, although SIPCCMsg_Client_AgentMakeCall lets a message end
        // before either, so the two walks cannot be shared.
        f(text_in_block_field("callID", callID).at(17));
        f(text_in_block_field("agentID", agentID).at(18));
        // No name function is attached with as(), in contrast to the same field in
        // SIPCCMsg_Client_AgentMakeCall, so the value is treated as a plain number.
        f(int32_field("targetType", targetType).at(1));
        f(text_in_block_field("targetPosition", targetPosition).at(19));
        f(text_in_block_field("uuiData", uuiData).at(20));
        f(text_in_block_field("corporationName", corporationName).at(21));
        f(string_field("callerNoForSend", callerNoForSend).at(2));
        f(string_field("curVersion", curVersion).at(3));
        f(string_field("invokeID", invokeID).at(4));
        f(int32_field("usableTime", usableTime).at(5));
        if (!f.more()) return;
        f(ipv4_field("lanIp", lanIp).at(6));
        if (!f.more()) return;
        f(int32_field("calledOperType", calledOperType).at(7));
        if (!f.more()) return;
        f(string_field("wpAgentID", wpAgentID).at(8));
        if (!f.more()) return;
        f(string_field("callTransID", callTransID).at(9));
        if (!f.more()) return;
        f(string_field("managerId", managerId).at(10));
        f(string_field("corpName", corpName).at(11));
        if (!f.more()) return;
        f(string_field("extPhoneNo", extPhoneNo).at(12));
        if (!f.more()) return;
        f(string_field("recordFilePath", recordFilePath).at(13));
        if (!f.more()) return;
        f(string_field("calleeAreaCode", calleeAreaCode).at(14));
        if (!f.more()) return;
        f(string_field("nickName", nickName).at(15));
        if (!f.more()) return;
        f(int32_field("RecordMode", RecordMode).at(16));
        if (!f.more()) return;
        f(byte_field("extraFlag1", extraFlag1).hide());
        if (!f.more()) return;
        // departmentID and xnum have the numbers 26 and 27, after the trunk fields with 23 to 25,
        // yet they are visited well before them. Move neither the calls nor the numbers to make
        // the two orders agree.
        f(string_field("departmentID", departmentID).at(26));
        if (!f.more()) return;
        f(byte_field("extraFlag2", extraFlag2).hide());
        if (!f.more()) return;
        f(string_field("xnum", xnum).at(27));
        if (!f.more()) return;
        f(int16_field("extraShort", extraShort).hide());
        if (!f.more()) return;
        f(media_info_field("mediaInfo", mediaInfo).at(22));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        if (!f.more()) return;
        f(string_field("extraText2", extraText2).hide());
        if (!f.more()) return;
        // The trunk's provider, address and port close the message as one group: a message that
        // names a provider also has to carry the other two.
        f(string_field("trunkProviderID", trunkProviderID).at(23));
        f(string_field("sipTrunkIP", sipTrunkIP).at(24));
        f(port_host_field("sipTrunkPort", sipTrunkPort).at(25));
    }
};

// The ACD's answer to a call to an agent or a skill group.
struct SIPCCMsg_ACD_AgentMakeCallConf : quorvex::wire::message<SIPCCMsg_ACD_AgentMakeCallConf, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_AgentMakeCallConf";
    static constexpr int32_t kCallingStateDefault = 4;  // AgentNoLogin

    // The initializer and ReleaseBuffers() use the same constant, so a new message and a released
    // one both read as state 4. Changing only one of the two places would make them differ.
    int32_t callingState = kCallingStateDefault;
    int32_t userNumInQueue = 0;
    uint32_t audioIP = 0;
    uint16_t audioPort = 0;
    std::string calledParty;
    uint32_t lanIP = 0;
    uint16_t lanMainSockPort = 0;
    std::string agentExtNo;
    std::string extraText1;
    std::string extraText2;
    int32_t extraValue = 0;

    SIPCCMsg_ACD_AgentMakeCallConf() : message(quorvex::Class_ACD, quorvex::Type_ACD_AgentMakeCallConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("callingState", callingState).at(1).as(quorvex::agent_calling_name));
        f(int32_field("userNumInQueue", userNumInQueue).at(2));
        f(ipv4_field("audioIP", audioIP).at(3));
        f(port_field("audioPort", audioPort).at(4));
        f(text_in_block_field("calledParty", calledParty).at(8));
        f(ipv4_field("lanIP", lanIP).at(5));
        f(port_field("lanMainSockPort", lanMainSockPort).at(6));
        // Seven fields are required up to here. agentExtNo may then be missing, the two extra
        // texts come or stay away together, and extraValue has a check of its own.
        if (!f.more()) return;
        f(string_field("agentExtNo", agentExtNo).at(7));
        if (!f.more()) return;
        f(string_field("extraText1", extraText1).hide());
        f(string_field("extraText2", extraText2).hide());
        if (!f.more()) return;
        f(int32_net_field("extraValue", extraValue).hide());
    }

    // The base version runs first, so the assignments below have the last word on these members. A
    // message object that is used again then starts with state 4 and without the audio address of
    // the previous answer.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        callingState = kCallingStateDefault;
        userNumInQueue = 0;
        audioIP = 0;
        audioPort = 0;
    }
};

// The user-state server's answer to a call.
struct SIPCCMsg_UState_AgentMakeCallConf : quorvex::wire::message<SIPCCMsg_UState_AgentMakeCallConf, SIPCCMsg_UState> {
    static constexpr const char* dump_name = "SIPCCMsg_UState_AgentMakeCallConf";

    // Starts at -1, while the ACD's answer to the same kind of call starts at 4. Code that handles
    // both answers cannot recognise an unfilled one by a single value.
    int32_t callingState = -1;
    std::string extraText;

    SIPCCMsg_UState_AgentMakeCallConf() : message(quorvex::Class_UState, quorvex::Type_UState_AgentMakeCallConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("callingState", callingState).as(quorvex::agent_calling_name));
        if (!f.more()) return;
        f(string_field("extraText", extraText).hide());
    }

    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        callingState = -1;
    }
};

// The ACD's confirmation of an outside call.
struct SIPCCMsg_ACD_CallUserConf : quorvex::wire::message<SIPCCMsg_ACD_CallUserConf, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallUserConf";

    std::string userName;
    // Starts at 1, and ReleaseBuffers() puts the 1 back. A confirmation that nobody has filled in
    // therefore counts as a failed call, and success has to be stated by the sender.
    uint8_t bCallFailed = 1;
    uint32_t audioIP = 0;
    uint16_t audioPort = 0;
    int32_t failedCause = -1;
    uint32_t lanIP = 0;
    std::string invokeID;
    uint32_t sipBoardIP = 0;
    uint16_t sipBoardRtpPort = 0;
    uint16_t sipBoardRtcpPort = 0;
    uint32_t sipTransIP = 0;
    uint16_t sipTransRtpPort = 0;
    uint16_t sipTransRtcpPort = 0;
    std::string trans;
    std::string codec;
    int32_t unit = 0;
    int16_t extraShort1 = 0;
    int16_t extraShort2 = 0;
    std::string extraText;

    SIPCCMsg_ACD_CallUserConf() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallUserConf) {}

    // Returns a copy, so the name stays usable after the message has been released or destroyed.
    std::string get_user_name() const { return userName; }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("userName", userName).at(13));
        f(byte_field("bCallFailed", bCallFailed).at(2));
        f(ipv4_field("audioIP", audioIP).at(3));
        f(port_field("audioPort", audioPort).at(4));
        f(int32_field("failedCause", failedCause).at(1));
        f(ipv4_field("lanIP", lanIP).at(5));
        if (!f.more()) return;
        f(string_field("invokeID", invokeID).at(6));
        if (!f.more()) return;
        f(ipv4_field("sipBoardIP", sipBoardIP).at(7));
        f(port_field("sipBoardRtpPort", sipBoardRtpPort).at(8));
        f(port_field("sipBoardRtcpPort", sipBoardRtcpPort).at(9));
        f(ipv4_field("sipTransIP", sipTransIP).at(10));
        f(port_field("sipTransRtpPort", sipTransRtpPort).at(11));
        f(port_field("sipTransRtcpPort", sipTransRtcpPort).at(12));
        if (!f.more()) return;
        // trans, codec and unit share one check. A peer that sends a codec has to send unit as
        // well, and one that knows none of the three may stop after the SIP addresses and ports.
        f(string_field("trans", trans).at(14));
        f(string_field("codec", codec).at(15));
        f(int32_field("unit", unit).at(16));
        if (!f.more()) return;
        f(int16_field("extraShort1", extraShort1).hide());
        f(int16_field("extraShort2", extraShort2).hide());
        if (!f.more()) return;
        f(string_field("extraText", extraText).hide());
    }

    // As the base call comes first, its work cannot undo the values set here. Putting bCallFailed
    // back to 1 and not to 0 matters most: a reused object must not look like a call that went
    // through.
    void ReleaseBuffers() override
    {
        message::ReleaseBuffers();
        bCallFailed = 1;
        audioIP = 0;
        audioPort = 0;
        sipBoardIP = 0;
        sipBoardRtpPort = 0;
        sipBoardRtcpPort = 0;
        sipTransIP = 0;
        sipTransRtpPort = 0;
        sipTransRtcpPort = 0;
    }
};

// The outside call failed.
struct SIPCCMsg_ACD_CallUserFailed : quorvex::wire::message<SIPCCMsg_ACD_CallUserFailed, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_CallUserFailed";
    // With the dump switched off, the fields below need neither a number nor hide(); extraText in
    // SIPCCMsg_ACD_CallUserConf does have hide().
    static constexpr bool dumped = false;

    std::string partyData;  // carried as it came
    int32_t failedCause = -1;
    std::string extraText;

    SIPCCMsg_ACD_CallUserFailed() : message(quorvex::Class_ACD, quorvex::Type_ACD_CallUserFailed) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The bytes are kept in a std::string, which can hold zero bytes as well. Read it by its
        // size and not as a C string, or the data could be cut short.
        f(block_field("partyData", partyData));
        f(int32_field("failedCause", failedCause));
        if (!f.more()) return;
        f(string_field("extraText", extraText));
    }
};

// A call through the agent's bound phone.
struct SIPCCMsg_Client_WebPSTNDial : quorvex::wire::message<SIPCCMsg_Client_WebPSTNDial, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_WebPSTNDial";

    std::string agentID;
    std::string corpName;
    std::string agentPhoneNo;
    std::string userPhoneNo;
    std::string deptName;
    std::string managerDialNo;
    std::string CallTransID;
    std::string managerId;
    std::string computerSymbol;
    uint8_t NeedReturnClient = 0;
    std::string handleId;
    std::string xnum;
    std::string userData;
    int32_t recordMode = 0;

    SIPCCMsg_Client_WebPSTNDial() : message(quorvex::Class_Client, quorvex::Type_Client_WebPSTNDial) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Five texts are required, the rest is optional. managerId goes with computerSymbol and
        // handleId goes with xnum, each pair behind one check, so the second of a pair must be
        // written even when it is empty.
        f(string_field("agentID", agentID));
        f(string_field("corpName", corpName));
        f(string_field("agentPhoneNo", agentPhoneNo));
        f(string_field("userPhoneNo", userPhoneNo));
        f(string_field("deptName", deptName));
        if (!f.more()) return;
        f(string_field("managerDialNo", managerDialNo));
        if (!f.more()) return;
        f(string_field("CallTransID", CallTransID));
        if (!f.more()) return;
        f(string_field("managerId", managerId));
        f(string_field("computerSymbol", computerSymbol));
        if (!f.more()) return;
        f(byte_field("NeedReturnClient", NeedReturnClient));
        if (!f.more()) return;
        f(string_field("handleId", handleId));
        f(string_field("xnum", xnum));
        if (!f.more()) return;
        f(string_field("userData", userData));
        if (!f.more()) return;
        f(int32_field("recordMode", recordMode));
    }
};

// The gateway's answer to a bound-phone call.
struct SIPCCMsg_Gateway_WebPSTNDialConf : quorvex::wire::message<SIPCCMsg_Gateway_WebPSTNDialConf, SIPCCMsg_Gateway> {
    static constexpr const char* dump_name = "SIPCCMsg_Gateway_WebPSTNDialConf";

    std::string agentID;
    std::string comSymbol;
    std::string gwName;
    std::string newUserPhoneNo;
    std::string newAgentPhoneNo;
    std::string gwPartNo;
    int32_t dtmfEN = 0;
    std::string handleId;

    SIPCCMsg_Gateway_WebPSTNDialConf() : message(quorvex::Class_Gateway, quorvex::Type_Gateway_WebPSTNDialConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The six texts up to gwPartNo are required. dtmfEN and handleId each have a check, so
        // handleId can only be present when dtmfEN was sent before it.
        f(string_field("agentID", agentID));
        f(string_field("comSymbol", comSymbol));
        f(string_field("gwName", gwName));
        f(string_field("newUserPhoneNo", newUserPhoneNo));
        f(string_field("newAgentPhoneNo", newAgentPhoneNo));
        f(string_field("gwPartNo", gwPartNo));
        if (!f.more()) return;
        f(int32_field("dtmfEN", dtmfEN));
        if (!f.more()) return;
        f(string_field("handleId", handleId));
    }
};

// The agent hangs up a bound-phone call.
struct SIPCCMsg_Client_WebPSTNHangup_Temp
    : quorvex::wire::message<SIPCCMsg_Client_WebPSTNHangup_Temp, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_WebPSTNHangup_Temp";

    std::string agentID;
    std::string corpName;
    std::string deptName;

    SIPCCMsg_Client_WebPSTNHangup_Temp() : message(quorvex::Class_Client, quorvex::Type_Client_WebPSTNHangup_Temp) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // There is no more() check, so all three texts belong to every message, empty or not. A
        // fourth field would need a check in front of it to keep messages without it readable.
        f(string_field("agentID", agentID));
        f(string_field("corpName", corpName));
        f(string_field("deptName", deptName));
    }
};

// Asks the data center to check and count a caller number.
struct SIPCCMsg_Client_CheckAndCountForDail
    : quorvex::wire::message<SIPCCMsg_Client_CheckAndCountForDail, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_CheckAndCountForDail";

    std::string extraText;
    std::string managerID;
    std::string agentID;
    std::string callerNum;
    uint8_t extraFlag = 0;
    std::string deptName;

    SIPCCMsg_Client_CheckAndCountForDail()
        : message(quorvex::Class_Client, quorvex::Type_Client_CheckAndCountForDail)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // The check stands before the very first field, so a message without a body is accepted
        // and leaves the members as they were.
        if (!f.more()) return;
        f(string_field("extraText", extraText).hide());
        f(string_field("managerID", managerID).at(3));
        f(string_field("agentID", agentID).at(1));
        f(string_field("callerNum", callerNum).at(2));
        if (!f.more()) return;
        f(byte_field("extraFlag", extraFlag).hide());
        f(string_field("deptName", deptName).at(4));
    }
};

// The data center's answer: whether the caller number may be used.
struct SIPCCMsg_DataCenter_CheckAndCountForDailConf
    : quorvex::wire::message<SIPCCMsg_DataCenter_CheckAndCountForDailConf, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_DataCenter_CheckAndCountForDailConf";

    std::string extraText;
    std::string managerID;
    std::string agentID;
    std::string callerNum;
    uint8_t result = 0;
    uint32_t limitTime = 0;
    int32_t extraValue = 0;

    // The class number is Class_Client although the type number is a Type_DataCenter one. Code
    // that picks out this answer has to match this exact pair and cannot derive the class from the
    // struct's name.
    SIPCCMsg_DataCenter_CheckAndCountForDailConf()
        : message(quorvex::Class_Client, quorvex::Type_DataCenter_CheckAndCountForDailConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        if (!f.more()) return;
        f(string_field("extraText", extraText).hide());
        f(string_field("managerID", managerID).at(2));
        f(string_field("agentID", agentID).at(1));
        f(string_field("callerNum", callerNum).at(3));
        f(byte_field("result", result).at(4));
        // Unsigned, unlike the other numbers in this header that use int32_field; keep it so, or
        // values above 2147483647 would turn negative.
        f(uint32_field("limitTime", limitTime).at(5));
        if (!f.more()) return;
        f(int32_field("extraValue", extraValue).hide());
    }
};

// Tells the data center whether the call with the counted caller number was established.
struct SIPCCMsg_Client_DailResult : quorvex::wire::message<SIPCCMsg_Client_DailResult, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_DailResult";

    std::string managerID;
    std::string agentID;
    std::string callerNum;
    uint8_t isEstablished = 0;

    SIPCCMsg_Client_DailResult() : message(quorvex::Class_Client, quorvex::Type_Client_DailResult) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        if (!f.more()) return;
        // managerID is visited first but has the highest number, 4. The body may also be empty, in
        // which case isEstablished stays 0 on a new message.
        f(string_field("managerID", managerID).at(4));
        f(string_field("agentID", agentID).at(1));
        f(string_field("callerNum", callerNum).at(2));
        f(byte_field("isEstablished", isEstablished).at(3));
    }
};

// Hands back a caller number counted for an outbound call.
struct SIPCCMsg_Client_CallingNumRelease : quorvex::wire::message<SIPCCMsg_Client_CallingNumRelease, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_CallingNumRelease";

    std::string managerID;
    std::string agentID;
    std::string callerNum;

    SIPCCMsg_Client_CallingNumRelease() : message(quorvex::Class_Client, quorvex::Type_Client_CallingNumRelease) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        if (!f.more()) return;
        // The walk matches the beginning of SIPCCMsg_Client_DailResult: managerID, agentID,
        // callerNum. What tells the two apart is the type number, not the layout of these texts.
        f(string_field("managerID", managerID).at(2));
        f(string_field("agentID", agentID).at(1));
        f(string_field("callerNum", callerNum).at(3));
    }
};

// The platform asks the agent to dial a device.
struct SIPCCMsg_MakeCallViaClient : quorvex::wire::message<SIPCCMsg_MakeCallViaClient, SIPCCMsg_Common> {
    static constexpr const char* dump_name = "SIPCCMsg_MakeCallViaClient";

    std::string extraText;
    std::string calllingDevice;
    std::string calledDevice;

    SIPCCMsg_MakeCallViaClient() : message(quorvex::Class_Common, quorvex::Type_MakeCallViaClient) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("extraText", extraText).hide());
        // The member and the name passed to string_field share the spelling with three l's.
        // Correcting only the member would compile only if this call is changed too, and changing
        // the quoted name changes the name the field is known by.
        f(string_field("calllingDevice", calllingDevice).at(2));
        f(string_field("calledDevice", calledDevice).at(1));
    }
};

// Looks up the area and operator of a number before an outside call.
struct SIPCCMsg_AreaQuery : quorvex::wire::message<SIPCCMsg_AreaQuery, SIPCCMsg_AreaCode> {
    static constexpr const char* dump_name = "SIPCCMsg_AreaQuery";

    std::string strPhoneNum;
    std::string strInvokeId;
    int32_t iOperationType = 0;
    std::string managerid;
    std::string deptName;
    std::string agentName;

    SIPCCMsg_AreaQuery() : message(quorvex::Class_AreaCode, quorvex::Type_AreaCode_AreaQuery) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("strPhoneNum", strPhoneNum));
        // Only the phone number is required. strInvokeId may follow alone, but iOperationType
        // brings the three texts after it along, because no check separates those four.
        if (!f.more()) return;
        f(string_field("strInvokeId", strInvokeId));
        if (!f.more()) return;
        f(int32_field("iOperationType", iOperationType));
        f(string_field("managerid", managerid));
        f(string_field("deptName", deptName));
        f(string_field("agentName", agentName));
    }
};

// The area-code answer. A peer that predates iDialAuthorize leaves it 0: the number may be dialled.
struct SIPCCMsg_AreaAnswer : quorvex::wire::message<SIPCCMsg_AreaAnswer, SIPCCMsg_AreaCode> {
    static constexpr const char* dump_name = "SIPCCMsg_AreaAnswer";

    std::string strPhoneInfo;
    std::string strInvokeId;
    int32_t iDialAuthorize = 0;

    SIPCCMsg_AreaAnswer() : message(quorvex::Class_AreaCode, quorvex::Type_AreaCode_AreaAnswer) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("strPhoneInfo", strPhoneInfo));
        if (!f.more()) return;
        f(string_field("strInvokeId", strInvokeId));
        // This check lets an answer without the last field through: the walk ends after
        // strInvokeId and iDialAuthorize keeps its value, which is 0 on a new message.
        if (!f.more()) return;
        f(int32_field("iDialAuthorize", iDialAuthorize));
    }
};

// Looks up the real numbers of an extension.
struct SIPCCMsg_PhoneSearch_ExtNoInfo : quorvex::wire::message<SIPCCMsg_PhoneSearch_ExtNoInfo, SIPCCMsg_PhoneSearch> {
    static constexpr const char* dump_name = "SIPCCMsg_PhoneSearch_ExtNoInfo";

    std::string invokeID;
    std::string managerID;
    std::string extNo;
    std::string corpName;
    std::string manageConnectNo;

    SIPCCMsg_PhoneSearch_ExtNoInfo() : message(quorvex::Class_PhoneSearch, quorvex::Type_PhoneSearch_ExtNoInfo) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("invokeID", invokeID));
        f(string_field("managerID", managerID));
        f(string_field("extNo", extNo));
        // The first three texts are required. corpName and manageConnectNo have separate checks,
        // so manageConnectNo can only follow a corpName, if need be an empty one.
        if (!f.more()) return;
        f(string_field("corpName", corpName));
        if (!f.more()) return;
        f(string_field("manageConnectNo", manageConnectNo));
    }
};

// The extension look-up's answer.
struct SIPCCMsg_PhoneSearch_ExtNoInfoConf
    : quorvex::wire::message<SIPCCMsg_PhoneSearch_ExtNoInfoConf, SIPCCMsg_PhoneSearch> {
    static constexpr const char* dump_name = "SIPCCMsg_PhoneSearch_ExtNoInfoConf";

    std::string invokeID;
    std::string managerID;
    std::string realNoList;
    std::string agentId;

    SIPCCMsg_PhoneSearch_ExtNoInfoConf()
        : message(quorvex::Class_PhoneSearch, quorvex::Type_PhoneSearch_ExtNoInfoConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("invokeID", invokeID));
        f(string_field("managerID", managerID));
        f(string_field("realNoList", realNoList));
        // An answer may end after realNoList; agentId then stays empty on a new message, so users
        // of it must expect an empty text.
        if (!f.more()) return;
        f(string_field("agentId", agentId));
    }
};
