#pragma once
// Platform messages to bytes for the TCP proxy, and received bytes to (class, type, bytes). The
// body is decoded later by the receiver, which knows the class it expects.

#include "service/protocol/SIPCCMessage.h"

#include <cstdint>
#include <functional>

namespace quorvex {

class ipcc_message_codec {
public:
    static constexpr int32_t kErrorLength = -1;  // 0xFFFFFFFF: nothing could be decoded
    static constexpr uint32_t kErrorIp = 0xFFFFFFFF;
    static constexpr uint16_t kErrorPort = 0xFFFF;

    // (data, length, class, type, address, port); a decode error comes as (null, kErrorLength,
    // 0, 0, kErrorIp, kErrorPort).
    using message_handler = std::function<void(const char*, int32_t, int32_t, int32_t, uint32_t, uint16_t)>;
    // (data, length, destination address, port).
    using output = std::function<bool(const char*, int32_t, uint32_t, uint16_t)>;  // false: not queued

    ipcc_message_codec(message_handler on_message, output out);

    // False when the message encodes to nothing or the output does not take it.
    bool encode(const SIPCCMessage& message, uint32_t ip, uint16_t port) const;
    // Bytes under 8 (a negative length included) are a decode error.
    void decode(const char* data, int32_t length, uint32_t ip, uint16_t port) const;

private:
    message_handler on_message_;
    output out_;
};

}  // namespace quorvex
