#pragma once
// The base of every platform message: its class and type, and the operations every message has.

#include "service/protocol/msg_numbers.h"

#include <cstdint>
#include <memory>
#include <string>

struct SIPCCMessage {
    int32_t msgClass;
    int32_t msgType;

    SIPCCMessage(int32_t msg_class, int32_t msg_type) : msgClass(msg_class), msgType(msg_type) {}
    virtual ~SIPCCMessage() = default;

    // Frees every block the message owns (each becomes empty).
    virtual void ReleaseBuffers() {}
    // Allocates exactly EncodedLength() bytes into out and writes the message; returns the count.
    virtual int32_t Encode(std::unique_ptr<char[]>& out) const = 0;
    // Reads the message; false when a field runs past the received bytes (the message is malformed
    // and must be dropped). A message cut short between optional groups is not malformed.
    virtual bool Decode(const char* data, int32_t length, int32_t reserved1 = 0, int32_t reserved2 = 0) = 0;
    virtual int32_t EncodedLength() const = 0;
    // The multi-line log text of the message; empty for messages that are not dumped.
    virtual std::string Dump() const { return std::string(); }

protected:
    SIPCCMessage(const SIPCCMessage&) = default;
    SIPCCMessage& operator=(const SIPCCMessage&) = default;
};

// Family bases: they only group the concrete classes.
#define QUORVEX_MESSAGE_FAMILY(name)                               \
    struct name : SIPCCMessage {                                   \
    protected:                                                     \
        name(int32_t msg_class, int32_t msg_type) : SIPCCMessage(msg_class, msg_type) {} \
    }

QUORVEX_MESSAGE_FAMILY(SIPCCMsg_Login);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_ACD);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_DataCollection);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_Client);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_Transmit);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_UState);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_Gateway);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_TextChat);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_Redirect);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_PhoneSearch);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_DataTrans);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_OCXService);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_AreaCode);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_AgentRecord);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_OneKeySwitch);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_RouteSelect);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_FileTransfer);
QUORVEX_MESSAGE_FAMILY(SIPCCMsg_Common);

#undef QUORVEX_MESSAGE_FAMILY

namespace quorvex {

// The decimal text of a value, as "%d" gives it.
std::string int_to_string(int32_t value);

}  // namespace quorvex
