/*
 * Converts in both directions between messages and bytes, handing each outcome to a callback on
 * the calling thread. It keeps no state between calls, so the input to decode() must be exactly
 * one whole message.
 */
#include "service/foundation/messaging/ipcc_message_codec.h"

#include "service/protocol/IPCCMsgExchanger.h"

#include <cstring>
#include <memory>

namespace quorvex {

namespace {

constexpr int32_t kHeadSize = 8;  // message class and type

}  // namespace

ipcc_message_codec::ipcc_message_codec(message_handler on_message, output out)
    : on_message_(std::move(on_message)), out_(std::move(out))
{
}

bool ipcc_message_codec::encode(const SIPCCMessage& message, uint32_t ip, uint16_t port) const
{
    std::unique_ptr<char[]> bytes;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(message, bytes, length);
    return length > 0 && out_(bytes.get(), length, ip, port);
}

void ipcc_message_codec::decode(const char* data, int32_t length, uint32_t ip, uint16_t port) const
{
    // Errors use the same handler as messages, so the handler must check for null data or the
    // negative length before reading.
    if (!data || length < kHeadSize) return on_message_(nullptr, kErrorLength, 0, 0, kErrorIp, kErrorPort);
    int32_t msg_class = 0;
    int32_t msg_type = 0;
    std::memcpy(&msg_class, data, sizeof msg_class);
    std::memcpy(&msg_type, data + sizeof msg_class, sizeof msg_type);
    on_message_(data, length, msg_class, msg_type, ip, port);
}

}  // namespace quorvex
