/*
 * Both functions fill the caller's message in place and report a malformed one by returning false,
 * after which its fields must not be relied on.
 */
#include "service/session/decode_message.h"

#include "service/foundation/Logging.h"
#include "service/protocol/message_dump.h"

namespace quorvex {

bool decode_or_drop(const char* data, int32_t length, SIPCCMessage& message)
{
    if (CIPCCMsgExchanger().Deserialize(data, length, message)) return true;
    LOG_WARN << "malformed message dropped, class " << message.msgClass << " type " << message.msgType
             << ", " << length << " bytes";
    return false;
}

bool decode_and_trace(const char* data, int32_t length, SIPCCMessage& message)
{
    if (!decode_or_drop(data, length, message)) return false;
    // Reached only after a successful decode, so a dump does not show half-read fields.
    LOG_TRACE << message_to_string(message);
    return true;
}

}  // namespace quorvex
