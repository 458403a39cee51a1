/*
 * Pairs each request with its answer and its stop message. A transmit request and its answer both
 * yield a call id through get_call_id(), by which they can be matched; the data-transfer answer
 * and stop share a channelIndex instead. As in the transfer messages, fields() is the wire order
 * for every walker, and f.more() marks where a message may end. Addresses and ports stay in
 * network order in the members, so convert them before using them as host numbers.
 */
#pragma once
// Relay channels of the transmit service and data lines of the data-transfer service, asked for
// when a call's media or data cannot flow directly.

#include "service/protocol/message_codec.h"
#include "service/protocol/wire_padded.h"
#include "service/protocol/wire_terminated_text_block.h"

#include <optional>
#include <cstdint>
#include <string>

// Asks for a relay channel for one call. Only callID and transData are required; the rest comes in
// four groups, and each can be present only if the ones before it are.
struct SIPCCMsg_Trans_TransmitRequest : quorvex::wire::message<SIPCCMsg_Trans_TransmitRequest, SIPCCMsg_Transmit> {
    static constexpr const char* dump_name = "SIPCCMsg_Trans_TransmitRequest";

    std::string callID;  // always sent with its NUL, even empty
    std::string transData;  // raw bytes, never converted
    int32_t nSeq = 0;
    uint8_t cIsAgentRecord = 0;
    uint32_t ulRecServerIP = 0;   // network order
    uint16_t nRecServerPort = 0;  // network order
    std::string strPresideAgentAccount;
    std::string strCodec;
    // Starts at 1, not 0: a request that ends after transData leaves a new object reading 1 here.
    uint8_t bOldFormat = 1;
    int32_t PackedSize = 0;
    MediaInfoList audioStreamDescription;
    std::string tailText1;
    int32_t tailInt1 = 0;
    int32_t tailInt2 = 0;
    std::string tailText2;

    SIPCCMsg_Trans_TransmitRequest() : message(quorvex::Class_Transmit, quorvex::Type_Trans_TransmitRequest) {}

    // Returns the id whole, while the answer's getter stops at the first NUL; an id with a NUL
    // inside would not match its answer.
    std::string get_call_id() const { return callID; }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(terminated_text_block_field("callID", callID));
        f(block_field("transData", transData).hide());
        // The next eight fields, nSeq to PackedSize, stand or fall together: a message that ends
        // between them is malformed.
        if (!f.more()) return;
        f(int32_field("nSeq", nSeq));
        f(byte_field("cIsAgentRecord", cIsAgentRecord));
        f(ipv4_field("ulRecServerIP", ulRecServerIP));
        // Uses port_slot_field, where the other ports in these messages use port_field; keep that
        // difference, as it belongs to the wire layout.
        f(port_slot_field("nRecServerPort", nRecServerPort));
        f(string_field("strPresideAgentAccount", strPresideAgentAccount));
        f(string_field("strCodec", strCodec));
        f(byte_field("bOldFormat", bOldFormat));
        f(int32_field("PackedSize", PackedSize));
        if (!f.more()) return;
        f(media_info_field("audioStreamDescription", audioStreamDescription));
        if (!f.more()) return;
        f(string_field("tailText1", tailText1).hide());
        f(int32_field("tailInt1", tailInt1).hide());
        f(int32_field("tailInt2", tailInt2).hide());
        if (!f.more()) return;
        f(string_field("tailText2", tailText2).hide());
    }
};

// Answers a TransmitRequest with the two ports. Unlike the request's first group, nothing up to
// audioPort may be left off.
struct SIPCCMsg_Trans_TransmitRequestConf
    : quorvex::wire::message<SIPCCMsg_Trans_TransmitRequestConf, SIPCCMsg_Transmit> {
    static constexpr const char* dump_name = "SIPCCMsg_Trans_TransmitRequestConf";

    // A block of 42, a NUL and further bytes gives the call id 42. With no NUL, find() returns
    // npos and the whole block is the id; an empty block gives an empty id.
    std::string confData;  // raw bytes, never converted
    uint16_t textPort = 0;   // network order
    uint16_t audioPort = 0;  // network order
    std::string confText1;
    std::string confText2;

    SIPCCMsg_Trans_TransmitRequestConf() : message(quorvex::Class_Transmit, quorvex::Type_Trans_TransmitRequestConf) {}

    // The request's call id, which the relay's answer carries in its data block up to a NUL.
    std::string get_call_id() const { return confData.substr(0, confData.find('\0')); }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(block_field("confData", confData).hide());
        f(port_field("textPort", textPort));
        f(port_field("audioPort", audioPort));
        if (!f.more()) return;
        f(string_field("confText1", confText1).hide());
        if (!f.more()) return;
        f(string_field("confText2", confText2).hide());
    }
};

// Ends a relay. Its one text block has no more() before it, so it must be present even when
// stopText has no value.
struct SIPCCMsg_Trans_TransmitStopRequest
    : quorvex::wire::message<SIPCCMsg_Trans_TransmitStopRequest, SIPCCMsg_Transmit> {
    static constexpr const char* dump_name = "SIPCCMsg_Trans_TransmitStopRequest";
    static constexpr bool dumped = false;

    std::optional<std::string> stopText;

    SIPCCMsg_Trans_TransmitStopRequest() : message(quorvex::Class_Transmit, quorvex::Type_Trans_TransmitStopRequest) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(text_in_block_field("stopText", stopText));
    }
};

// Asks for a data line for an agent, given the gateway line's address; startText and startFlag
// form an optional tail.
struct SIPCCMsg_DataTrans_StartTrans : quorvex::wire::message<SIPCCMsg_DataTrans_StartTrans, SIPCCMsg_DataTrans> {
    static constexpr const char* dump_name = "SIPCCMsg_DataTrans_StartTrans";

    std::string agentId;
    uint32_t gwLineIp = 0;    // network order
    uint16_t gwLinePort = 0;  // network order
    std::string startText;
    uint8_t startFlag = 0;

    SIPCCMsg_DataTrans_StartTrans() : message(quorvex::Class_DataTrans, quorvex::Type_DataTrans_StartTrans) {}

    // A message without the tail carries none: values left from an earlier decode must not stay.
    bool Decode(const char* data, int32_t length, int32_t reserved1 = 0, int32_t reserved2 = 0) override
    {
        // Must come before message::Decode: done after it, a tail just read would be lost. The
        // other three members need no reset, since each complete message overwrites them.
        startText.clear();
        startFlag = 0;
        return message::Decode(data, length, reserved1, reserved2);
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(string_field("agentId", agentId));
        f(ipv4_field("gwLineIp", gwLineIp));
        f(port_field("gwLinePort", gwLinePort));
        if (!f.more()) return;
        f(string_field("startText", startText).hide());
        f(byte_field("startFlag", startFlag).hide());
    }
};

// Returns the channel and port of the data line. The two texts come as a pair: both present or
// both absent.
struct SIPCCMsg_DataTrans_StartTransConf
    : quorvex::wire::message<SIPCCMsg_DataTrans_StartTransConf, SIPCCMsg_DataTrans> {
    static constexpr const char* dump_name = "SIPCCMsg_DataTrans_StartTransConf";

    // Is -1 until filled, so an empty answer differs from one that names channel 0.
    int32_t channelIndex = -1;
    uint16_t port = 0;  // network order
    std::string confText1;
    std::string confText2;

    SIPCCMsg_DataTrans_StartTransConf() : message(quorvex::Class_DataTrans, quorvex::Type_DataTrans_StartTransConf) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("channelIndex", channelIndex));
        f(port_field("port", port));
        if (!f.more()) return;
        f(string_field("confText1", confText1).hide());
        f(string_field("confText2", confText2).hide());
    }
};

// Names the line to close by channelIndex alone, with no agent or address beside it, so the index
// from StartTransConf has to be kept until then.
struct SIPCCMsg_DataTrans_StopTrans : quorvex::wire::message<SIPCCMsg_DataTrans_StopTrans, SIPCCMsg_DataTrans> {
    static constexpr const char* dump_name = "SIPCCMsg_DataTrans_StopTrans";

    int32_t channelIndex = -1;
    std::string stopText;
    uint8_t stopFlag = 0;

    SIPCCMsg_DataTrans_StopTrans() : message(quorvex::Class_DataTrans, quorvex::Type_DataTrans_StopTrans) {}

    // A message without the tail carries none: values left from an earlier decode must not stay.
    bool Decode(const char* data, int32_t length, int32_t reserved1 = 0, int32_t reserved2 = 0) override
    {
        // If the previous message had a tail and this one holds only channelIndex, fields()
        // returns before reaching these two members, and the old text and flag would seem to
        // belong to this stop.
        stopText.clear();
        stopFlag = 0;
        return message::Decode(data, length, reserved1, reserved2);
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("channelIndex", channelIndex));
        if (!f.more()) return;
        f(string_field("stopText", stopText).hide());
        f(byte_field("stopFlag", stopFlag).hide());
    }
};
