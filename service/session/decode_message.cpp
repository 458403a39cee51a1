#include "service/session/decode_message.h"

#include "service/foundation/Logging.h"

namespace quorvex {

bool decode_or_drop(const char* data, int32_t length, SIPCCMessage& message)
{
    if (CIPCCMsgExchanger().Deserialize(data, length, message)) return true;
    LOG_WARN << "malformed message dropped, class " << message.msgClass << " type " << message.msgType
             << ", " << length << " bytes";
    return false;
}

}  // namespace quorvex
