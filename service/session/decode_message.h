#pragma once
// Decoding a received message in a handler: a message that does not decode is dropped with a log line,
// never acted on half-filled.

#include "service/protocol/IPCCMsgExchanger.h"

#include <cstdint>

namespace quorvex {

bool decode_or_drop(const char* data, int32_t length, SIPCCMessage& message);

}  // namespace quorvex
