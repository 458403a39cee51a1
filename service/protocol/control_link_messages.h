#pragma once
// The messages of the local link to the agent-panel control: the head of a function call, answer
// or event, the link's heart beat, and the pieces of a message too long for one datagram.

#include "service/protocol/heartbeat_messages.h"
#include "service/protocol/message_codec.h"
#include "service/protocol/wire_fragment.h"
#include "service/protocol/wire_utf8_text.h"

#include <string>

// Class 31 (call), 32 (answer) or 33 (event); the type field carries the function or event id.
// The arguments follow the head in the same datagram and are written and read by their users.
struct SIPCCMsg_OCXFuncHead : quorvex::wire::message<SIPCCMsg_OCXFuncHead> {
    static constexpr const char* dump_name = "SIPCCMsg_OCXFuncHead";
    static constexpr bool dumped = false;

    std::string name;  // the function's name; empty in events

    explicit SIPCCMsg_OCXFuncHead(int32_t msg_class = quorvex::Class_FuncCall, int32_t id = 0)
        : message(msg_class, id)
    {
    }

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(utf8_string_field("name", name));
    }

    // Reads class, id and name from a received datagram. Returns the offset of the first argument,
    // or -1 when the datagram ends inside the head.
    int32_t DecodeHead(const char* data, int32_t length)
    {
        if (!Decode(data, length)) return -1;
        return static_cast<int32_t>(kFixedSize + name.size());
    }

private:
    static constexpr size_t kFixedSize = 9;  // class, id and the name's NUL
};

// The service's heart beat to the control: the platform heart beat's layout under class 34.
struct SIPCCMsg_OCXHeartSend : SIPCCMsg_HeartBeat {
    static constexpr const char* kSender = "Quorvex heartbeat";

    SIPCCMsg_OCXHeartSend() : SIPCCMsg_HeartBeat(quorvex::Class_OCXHeart, quorvex::Type_OCXHeart_Send) {}

    // The control's heart beats stay out of the log.
    std::string Dump() const override { return std::string(); }
};

// One piece of a cut message; payload holds this piece's bytes, and its size is the piece's length.
struct SIPCCMsg_OCXService_SubTrans : quorvex::wire::message<SIPCCMsg_OCXService_SubTrans, SIPCCMsg_OCXService> {
    static constexpr const char* dump_name = "SIPCCMsg_OCXService_SubTrans";
    static constexpr bool dumped = false;

    int32_t sequence = 0;    // the cut message's number, the same in all its pieces
    uint8_t pieceCount = 0;  // pieces of the message
    uint8_t pieceIndex = 0;  // this piece's number, from 1
    std::string payload;

    SIPCCMsg_OCXService_SubTrans() : message(quorvex::Class_OCXService, quorvex::Type_OCXService_SubTrans) {}

    template <class V>
    void fields(V& f)
    {
        using namespace quorvex::wire;
        f(int32_field("sequence", sequence));
        f(byte_field("pieceCount", pieceCount));
        f(byte_field("pieceIndex", pieceIndex));
        f(piece_payload_field("payload", payload));
    }
};
