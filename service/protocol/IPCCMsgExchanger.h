#pragma once
// Turns message objects into bytes and bytes into message objects, for every transport.

#include "service/protocol/SIPCCMessage.h"

#include <cstdint>
#include <memory>

class CIPCCMsgExchanger {
public:
    virtual ~CIPCCMsgExchanger() = default;

    // Encodes the message. A (class, type) pair that is never encoded leaves out empty and length 0.
    void Serialize(const SIPCCMessage& message, std::unique_ptr<char[]>& out, int32_t& length) const;

    // Fills a message of the expected class from the received bytes. Returns false when nothing was
    // decoded (under 8 bytes, a declined pair) or the bytes are malformed; the caller drops those.
    bool Deserialize(const char* data, int32_t length, SIPCCMessage& message, int32_t reserved1 = 0,
                     int32_t reserved2 = 0) const;
};
