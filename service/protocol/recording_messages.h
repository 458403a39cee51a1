/*
 * Describes each recording message once, as a fields() list that a codec visitor walks, with the
 * class and type numbers set in the constructor. The order of the f() calls is the order on the
 * wire, so moving one changes the format. The more() checks split a message into a fixed head and
 * optional groups: when one returns false the visit ends, and the members behind it keep the
 * values they had.
 */
#pragma once
// Calls recorded on the platform's recording server: the port query, the start and the stop.

#include "service/protocol/message_codec.h"

#include <cstdint>
#include <string>

// The port query; its answer is the Conf struct below, which opens with the same three fields.
struct SIPCCMsg_Record_AgentRecordQueryPort
    : quorvex::wire::message<SIPCCMsg_Record_AgentRecordQueryPort, SIPCCMsg_AgentRecord> {
    static constexpr const char* dump_name = "SIPCCMsg_Record_AgentRecordQueryPort";

    std::string strInvokeID;
    int32_t nSeq = 0;
    std::string strPresideAgentAccount;
    MediaInfoList mediaDescription;
    uint8_t queryFlag = 0;

    SIPCCMsg_Record_AgentRecordQueryPort()
        : message(quorvex::Class_AgentRecord, quorvex::Type_Record_AgentRecordQueryPort)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("strInvokeID", strInvokeID));
        f(int32_field("nSeq", nSeq));
        f(string_field("strPresideAgentAccount", strPresideAgentAccount));
        // The visit can end after three, four or five fields, so queryFlag cannot appear without
        // mediaDescription before it.
        if (!f.more()) return;
        f(media_info_field("mediaDescription", mediaDescription).hide());
        if (!f.more()) return;
        f(byte_field("queryFlag", queryFlag).hide());
    }
};

struct SIPCCMsg_Record_AgentRecordQueryPortConf
    : quorvex::wire::message<SIPCCMsg_Record_AgentRecordQueryPortConf, SIPCCMsg_AgentRecord> {
    static constexpr const char* dump_name = "SIPCCMsg_Record_AgentRecordQueryPortConf";

    std::string strInvokeID;
    int32_t nSeq = 0;
    std::string strPresideAgentAccount;
    int32_t nPort = 0;
    int32_t confValue1 = 0;
    int32_t confValue2 = 0;

    SIPCCMsg_Record_AgentRecordQueryPortConf()
        : message(quorvex::Class_AgentRecord, quorvex::Type_Record_AgentRecordQueryPortConf)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("strInvokeID", strInvokeID));
        f(int32_field("nSeq", nSeq));
        f(string_field("strPresideAgentAccount", strPresideAgentAccount));
        // A plain int32 in the fixed head, unlike port_field, which takes 16 bits held in network
        // order.
        f(int32_field("nPort", nPort));
        // The two values behind the port are separate groups: confValue1 may come without
        // confValue2, but not the other way round.
        if (!f.more()) return;
        f(int32_field("confValue1", confValue1).hide());
        if (!f.more()) return;
        f(int32_field("confValue2", confValue2).hide());
    }
};

struct SIPCCMsg_Record_AgentRecordStart
    : quorvex::wire::message<SIPCCMsg_Record_AgentRecordStart, SIPCCMsg_AgentRecord> {
    static constexpr const char* dump_name = "SIPCCMsg_Record_AgentRecordStart";

    std::string strInvokeID;
    int32_t nSeq = 0;
    std::string strPresideAgentAccount;
    std::string strOpTalkingAgentAccount;
    std::string strStartTime;
    std::string strRecServerSymbol;
    std::string strPresideAgentNickname;
    std::string strOpTalkingAgentNickname;
    std::string strManagerid;
    std::string PresidePhoneNo;
    int32_t RecordMode = 0;
    int32_t callType = 0;

    SIPCCMsg_Record_AgentRecordStart()
        : message(quorvex::Class_AgentRecord, quorvex::Type_Record_AgentRecordStart)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("strInvokeID", strInvokeID));
        f(int32_field("nSeq", nSeq));
        f(string_field("strPresideAgentAccount", strPresideAgentAccount));
        f(string_field("strOpTalkingAgentAccount", strOpTalkingAgentAccount));
        f(string_field("strStartTime", strStartTime));
        f(string_field("strRecServerSymbol", strRecServerSymbol));
        // A visit can end after 6, 7, 9 or 11 fields or take all 12. A new field belongs behind
        // the last one with a check of its own, or the places of the present fields shift.
        if (!f.more()) return;
        f(string_field("strPresideAgentNickname", strPresideAgentNickname));
        if (!f.more()) return;
        // This nickname and strManagerid form one group: no check stands between them, so passing
        // the check above visits both.
        f(string_field("strOpTalkingAgentNickname", strOpTalkingAgentNickname));
        f(string_field("strManagerid", strManagerid));
        if (!f.more()) return;
        f(string_field("PresidePhoneNo", PresidePhoneNo));
        f(int32_field("RecordMode", RecordMode));
        if (!f.more()) return;
        // Passes its own label text, padding and equals sign included, where the other fields pass
        // only a name.
        f(int32_field("callType", callType).label("callType                  ="));
    }
};

struct SIPCCMsg_Record_AgentRecordStop
    : quorvex::wire::message<SIPCCMsg_Record_AgentRecordStop, SIPCCMsg_AgentRecord> {
    static constexpr const char* dump_name = "SIPCCMsg_Record_AgentRecordStop";

    std::string strInvokeID;
    int32_t nSeq = 0;
    std::string stopTime;
    std::string strPresideAgentAccount;
    uint8_t extFlag = 0;
    std::string extText1;
    std::string extText2;
    std::string extText3;
    std::string extText4;
    std::string extText5;

    SIPCCMsg_Record_AgentRecordStop()
        : message(quorvex::Class_AgentRecord, quorvex::Type_Record_AgentRecordStop)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("strInvokeID", strInvokeID));
        f(int32_field("nSeq", nSeq));
        // The time comes before the account here, the reverse of the start message. Both are
        // strings, so swapping them would compile and show only as exchanged values.
        f(string_field("stopTime", stopTime));
        f(string_field("strPresideAgentAccount", strPresideAgentAccount));
        if (!f.more()) return;
        f(byte_field("extFlag", extFlag).hide());
        if (!f.more()) return;
        f(string_field("extText1", extText1).hide());
        if (!f.more()) return;
        f(string_field("extText2", extText2).hide());
        // extText2 to extText5 share the check above: the visit ends after 6 fields or takes all
        // 10.
        f(string_field("extText3", extText3).hide());
        f(string_field("extText4", extText4).hide());
        f(string_field("extText5", extText5).hide());
    }
};
