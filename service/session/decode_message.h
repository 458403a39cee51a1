#pragma once
// Decoding a received message in a handler: a message that does not decode is dropped with a log line,
// never acted on half-filled.

#include "service/protocol/IPCCMsgExchanger.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace quorvex {

bool decode_or_drop(const char* data, int32_t length, SIPCCMessage& message);

// decode_or_drop, then the decoded message's dump at trace level.
bool decode_and_trace(const char* data, int32_t length, SIPCCMessage& message);

// The decoded message, or null when it was malformed and dropped.
template <class M>
std::shared_ptr<M> decoded(const char* data, int32_t length)
{
    auto message = std::make_shared<M>();
    if (!decode_and_trace(data, length, *message)) return nullptr;
    return message;
}

// Decodes over a copy of `kept` and stores it only when the message is well formed: fields the
// message leaves out keep their values, and a malformed one leaves `kept` untouched.
template <class M>
bool decode_into(const char* data, int32_t length, M& kept)
{
    M message = kept;
    if (!decode_and_trace(data, length, message)) return false;
    kept = std::move(message);
    return true;
}

}  // namespace quorvex
