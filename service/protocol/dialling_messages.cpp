/*
 * Guards two outbound-call messages against oversize content: one checks a text before storing it,
 * the other its whole length before encoding.
 */
#include "service/protocol/dialling_messages.h"

#include "service/foundation/Logging.h"

bool SIPCCMsg_Client_AgentMakeCall::SetUUIData(const std::string& text)
{
    using namespace quorvex::wire;
    // A refused text leaves the earlier UUIData in place.
    if (!byte_counted_text::fits(text)) {
        LOG_ERROR << "UUIData of " << static_cast<unsigned int>(wire_size(text)) << " bytes refused: the call carries at most "
                  << static_cast<unsigned int>(kByteCountLimit);
        return false;
    }
    UUIData = text;
    return true;
}

int32_t SIPCCMsg_Client_AgentMakeCall2::Encode(std::unique_ptr<char[]>& out) const
{
    const int32_t length = EncodedLength();
    // On refusal out is untouched, so callers must test for 0 before using it.
    if (length > kEncodedLengthLimit) {
        LOG_ERROR << "SIPCCMsg_Client_AgentMakeCall2 of " << length << " bytes not encoded: at most "
                  << kEncodedLengthLimit << " bytes are sent";
        return 0;
    }
    return message::Encode(out);
}
