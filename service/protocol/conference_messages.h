/*
 * Defines the layouts that start, confirm and end a conference, list talking agents, and request,
 * answer and stop monitoring. Each struct passes its class and type to the base constructor and
 * describes its body once, in a fields() template that hands the members to a visitor. The order
 * of the f() calls is therefore part of the format, and sender and receiver must agree on it.
 * Where fields() tests f.more(), a false result ends the visit, and the members after that point
 * keep what they held, which in a new object is their initial value.
 */
#pragma once
// Three-party conferences and supervisor monitoring.
//
// ConferencePort is held in host order and travels little-endian, as the ACD writes it; only the
// code that opens the conference's audio stream turns it into network order.

#include "service/protocol/message_codec.h"
#include "service/protocol/wire_padded.h"

#include <cstdint>
#include <string>

// The first five fields have the same names, types and order as those of
// SIPCCMsg_ACD_ConferenceStartConf, so a change to them here needs a look at that layout too.
struct SIPCCMsg_Client_ConferenceStart : quorvex::wire::message<SIPCCMsg_Client_ConferenceStart, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_ConferenceStart";

    std::string firstName;
    std::string firstLineNo;
    std::string thirdName;
    // Starts at -1, where the confirmation starts at 0, so a type that was not set stays distinct
    // from type 0.
    int32_t conferenceType = -1;
    std::string managerid;
    MediaInfoList audioStreamDescription;

    SIPCCMsg_Client_ConferenceStart() : message(quorvex::Class_Client, quorvex::Type_Client_ConferenceStart) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("firstName", firstName));
        f(string_field("firstLineNo", firstLineNo));
        f(string_field("thirdName", thirdName));
        f(int32_field("conferenceType", conferenceType));
        f(string_field("managerid", managerid));
        // Everything up to managerid is visited unconditionally; the audio description is an
        // optional tail and stays as it was when more() is false.
        if (!f.more()) return;
        f(media_info_field("audioStreamDescription", audioStreamDescription));
    }
};

// Repeats the five fields of the client's start request and then adds the result, the port and the
// two party lines. No field is optional, so all nine are visited each time.
struct SIPCCMsg_ACD_ConferenceStartConf : quorvex::wire::message<SIPCCMsg_ACD_ConferenceStartConf, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_ConferenceStartConf";

    std::string firstName;
    std::string firstLineNo;
    std::string thirdName;
    int32_t conferenceType = 0;
    std::string managerid;
    // Starts at 1, unlike the bSucc of SIPCCMsg_Client_MonitRequestConf, which starts at 0. Code
    // that builds a failed confirmation has to clear it explicitly.
    uint8_t bSucc = 1;
    uint16_t ConferencePort = 0;  // host order
    std::string thePartyLineNo;
    std::string theOtherPartyLineNo;

    SIPCCMsg_ACD_ConferenceStartConf() : message(quorvex::Class_ACD, quorvex::Type_ACD_ConferenceStartConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("firstName", firstName));
        f(string_field("firstLineNo", firstLineNo));
        f(string_field("thirdName", thirdName));
        f(int32_field("conferenceType", conferenceType));
        f(string_field("managerid", managerid));
        f(byte_field("bSucc", bSucc));
        // The port goes through uint16_slot_field here but through uint16_field in
        // SIPCCMsg_ACD_ConferenceStart, although both members are uint16_t. Keep each message with
        // its own helper.
        f(uint16_slot_field("ConferencePort", ConferencePort));
        f(string_field("thePartyLineNo", thePartyLineNo));
        f(string_field("theOtherPartyLineNo", theOtherPartyLineNo));
    }
};

// Not interchangeable with the confirmation, though both belong to the ACD class and share several
// names: the port is the third field here and the seventh there, and there is no result byte.
struct SIPCCMsg_ACD_ConferenceStart : quorvex::wire::message<SIPCCMsg_ACD_ConferenceStart, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_ConferenceStart";

    std::string firstName;
    std::string firstLineNo;
    uint16_t ConferencePort = 0;  // host order
    std::string thePartyLineNo;
    std::string theOtherPartyLineNo;
    MediaInfoList audioStreamDescription;

    SIPCCMsg_ACD_ConferenceStart() : message(quorvex::Class_ACD, quorvex::Type_ACD_ConferenceStart) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("firstName", firstName));
        f(string_field("firstLineNo", firstLineNo));
        f(uint16_field("ConferencePort", ConferencePort));
        f(string_field("thePartyLineNo", thePartyLineNo));
        f(string_field("theOtherPartyLineNo", theOtherPartyLineNo));
        // Only the audio description may be absent; the port and both party lines are visited
        // before this test.
        if (!f.more()) return;
        f(media_info_field("audioStreamDescription", audioStreamDescription));
    }
};

// Carries the same five leading fields as the start request, without the audio description, so
// there is no optional tail to test for.
struct SIPCCMsg_Client_ConferenceEnd : quorvex::wire::message<SIPCCMsg_Client_ConferenceEnd, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_ConferenceEnd";

    std::string firstName;
    std::string firstLineNo;
    std::string thirdName;
    int32_t conferenceType = -1;
    std::string managerid;

    SIPCCMsg_Client_ConferenceEnd() : message(quorvex::Class_Client, quorvex::Type_Client_ConferenceEnd) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("firstName", firstName));
        f(string_field("firstLineNo", firstLineNo));
        f(string_field("thirdName", thirdName));
        f(int32_field("conferenceType", conferenceType));
        f(string_field("managerid", managerid));
    }
};

// Carries only a name and a line number, so a receiver has just these two to tell which conference
// ended; thirdName, conferenceType and managerid are not repeated from the client's request.
struct SIPCCMsg_ACD_ConferenceEnd : quorvex::wire::message<SIPCCMsg_ACD_ConferenceEnd, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_ConferenceEnd";

    std::string firstName;
    std::string firstLineNo;

    SIPCCMsg_ACD_ConferenceEnd() : message(quorvex::Class_ACD, quorvex::Type_ACD_ConferenceEnd) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("firstName", firstName));
        f(string_field("firstLineNo", firstLineNo));
    }
};

struct SIPCCMsg_ACD_UserLeaveConference : quorvex::wire::message<SIPCCMsg_ACD_UserLeaveConference, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_UserLeaveConference";

    std::string leaveUserName;
    std::string initiateAgentName;
    std::string joinName;
    int32_t conferenceType = 0;
    std::string managerid;

    SIPCCMsg_ACD_UserLeaveConference() : message(quorvex::Class_ACD, quorvex::Type_ACD_UserLeaveConference) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("leaveUserName", leaveUserName));
        f(string_field("initiateAgentName", initiateAgentName));
        f(string_field("joinName", joinName));
        // The type and managerid close the layout in the same order as in the start messages, but
        // the three names before them differ, so the fields cannot be matched by position with
        // those messages.
        f(int32_field("conferenceType", conferenceType));
        f(string_field("managerid", managerid));
    }
};

struct SIPCCMsg_Client_GetTalkingAgent : quorvex::wire::message<SIPCCMsg_Client_GetTalkingAgent, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_GetTalkingAgent";

    std::string Group;
    std::string invokeID;

    SIPCCMsg_Client_GetTalkingAgent() : message(quorvex::Class_Client, quorvex::Type_Client_GetTalkingAgent) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("Group", Group));
        // invokeID is optional: a request that ends after Group leaves it empty in a new object.
        // The answer carries a field of the same name, also as its optional last one.
        if (!f.more()) return;
        f(string_field("invokeID", invokeID));
    }
};

struct SIPCCMsg_ACD_GetTalkingAgentConf : quorvex::wire::message<SIPCCMsg_ACD_GetTalkingAgentConf, SIPCCMsg_ACD> {
    static constexpr const char* dump_name = "SIPCCMsg_ACD_GetTalkingAgentConf";

    std::string theList;
    // Stays 0 in a new object when the message ends after theList, so a missing mark can be told
    // from a character such as '1'.
    uint8_t bEnd = 0;  // a character that marks the last part of the list
    std::string invokeID;

    SIPCCMsg_ACD_GetTalkingAgentConf() : message(quorvex::Class_ACD, quorvex::Type_ACD_GetTalkingAgentConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("theList", theList));
        if (!f.more()) return;
        // The conversion shows the byte as a character and not as a number: a byte of 49 becomes
        // the text "1". The count of 1 makes a string of length one even for a zero byte.
        f(byte_field("bEnd", bEnd).as([](const uint8_t& c) { return std::string(1, static_cast<char>(c)); }));
        // With the test above, this allows three lengths: the list alone, the list with bEnd, or
        // all three fields.
        if (!f.more()) return;
        f(string_field("invokeID", invokeID));
    }
};

struct SIPCCMsg_Client_MonitRequest : quorvex::wire::message<SIPCCMsg_Client_MonitRequest, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_MonitRequest";

    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // network order
    std::string agentName;
    std::string agentName_Src;
    std::string agentName_Dest;

    SIPCCMsg_Client_MonitRequest() : message(quorvex::Class_Client, quorvex::Type_Client_MonitRequest) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        // Address and port are held in network order and use their own helpers, unlike
        // ConferencePort, which is in host order and uses a plain integer helper. Do not convert
        // them as if they were alike.
        f(ipv4_field("ip", ip));
        f(port_field("port", port));
        f(string_field("agentName", agentName));
        // One test guards both names, so there is no separate check between them: agentName_Dest
        // is visited whenever agentName_Src is.
        if (!f.more()) return;
        f(string_field("agentName_Src", agentName_Src));
        f(string_field("agentName_Dest", agentName_Dest));
    }
};

struct SIPCCMsg_Client_MonitRequestConf : quorvex::wire::message<SIPCCMsg_Client_MonitRequestConf, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_MonitRequestConf";

    uint8_t bAllow = 0;
    std::string agentName_Src;
    std::string agentName_Dest;
    uint8_t bSucc = 0;
    std::string CallId;
    std::string firstLineNo;
    MediaInfoList srcAsd;
    uint32_t gatewayWanI = 0;   // network order
    uint32_t gatewayLanIp = 0;  // network order
    uint32_t earTalkIp = 0;     // network order
    uint16_t earTalkPort = 0;   // network order

    SIPCCMsg_Client_MonitRequestConf() : message(quorvex::Class_Client, quorvex::Type_Client_MonitRequestConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(byte_field("bAllow", bAllow).at(0));
        // The answer has three possible extents: bAllow alone, the fields up to CallId, or the
        // whole layout. In a new object bSucc stays 0 when only bAllow arrives.
        if (!f.more()) return;
        f(string_field("agentName_Src", agentName_Src).at(1));
        f(string_field("agentName_Dest", agentName_Dest).at(2));
        f(byte_field("bSucc", bSucc).at(3));
        f(string_field("CallId", CallId).at(4));
        if (!f.more()) return;
        f(string_field("firstLineNo", firstLineNo));
        // The numbers given to at() are not the visiting order: firstLineNo comes between CallId
        // at 4 and srcAsd at 5 and has none, nor do the addresses after srcAsd. A new field must
        // not renumber these.
        f(media_info_field("srcAsd", srcAsd).at(5));
        f(ipv4_field("gatewayWanI", gatewayWanI));
        f(ipv4_field("gatewayLanIp", gatewayLanIp));
        f(ipv4_field("earTalkIp", earTalkIp));
        f(port_field("earTalkPort", earTalkPort));
    }
};

struct SIPCCMsg_Client_StopMonit : quorvex::wire::message<SIPCCMsg_Client_StopMonit, SIPCCMsg_Client> {
    static constexpr const char* dump_name = "SIPCCMsg_Client_StopMonit";

    std::string agentName;
    std::string agentName_Src;
    std::string agentName_Dest;
    std::string trunkDn;

    SIPCCMsg_Client_StopMonit() : message(quorvex::Class_Client, quorvex::Type_Client_StopMonit) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentName", agentName));
        // The source, the destination and trunkDn form one optional group behind a single test;
        // only agentName is visited unconditionally.
        if (!f.more()) return;
        f(string_field("agentName_Src", agentName_Src));
        f(string_field("agentName_Dest", agentName_Dest));
        f(string_field("trunkDn", trunkDn));
    }
};

// A supervisor's forced release of a monitored call.
struct SIPCCMsg_MonitorClearCall : quorvex::wire::message<SIPCCMsg_MonitorClearCall, SIPCCMsg_Common> {
    static constexpr const char* dump_name = "SIPCCMsg_MonitorClearCall";

    std::string agentName;
    std::string agentName_Dest;

    // Belongs to the common class, not to the client class like the other monitoring messages
    // here, so code that selects by class must look for it there.
    SIPCCMsg_MonitorClearCall() : message(quorvex::Class_Common, quorvex::Type_MonitorClearCall) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentName", agentName));
        // Follows agentName directly, without a more() test and without the agentName_Src that
        // stands between them in SIPCCMsg_Client_StopMonit.
        f(string_field("agentName_Dest", agentName_Dest));
    }
};
