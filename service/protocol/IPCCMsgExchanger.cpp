/*
 * Guards the message encoding and decoding with one table of class and type pairs: a declined pair
 * never reaches the message's own Encode or Decode.
 */
#include "service/protocol/IPCCMsgExchanger.h"

namespace {

constexpr int32_t kHeadSize = 8;
enum class direction { encode, decode };

// The pairs of a few classes that no peer of the service reads or writes.
bool is_carried(int32_t msg_class, int32_t msg_type, direction dir)
{
    switch (msg_class) {
    case 4:
    case 5: return false;
    // The one class where direction counts: type 37 is decoded but not encoded.
    case 3: return dir == direction::decode || msg_type != 37;
    // Both ends are included: 208 and 215 pass, 207 and 216 do not.
    case 20: return msg_type >= 208 && msg_type <= 215;
    case 44: return msg_type >= 508 && msg_type <= 513;
    case 55: return msg_type == 783 || msg_type == 784 || msg_type == 787;
    case 56: return msg_type == 785 || msg_type == 786 || msg_type == 788;
    default: return true;
    }
}

}  // namespace

void CIPCCMsgExchanger::Serialize(const SIPCCMessage& message, std::unique_ptr<char[]>& out, int32_t& length) const
{
    // Cleared before the check, so a declined pair leaves no earlier bytes behind.
    out.reset();
    length = 0;
    if (!is_carried(message.msgClass, message.msgType, direction::encode)) return;
    length = message.Encode(out);
}

bool CIPCCMsgExchanger::Deserialize(const char* data, int32_t length, SIPCCMessage& message, int32_t, int32_t) const
{
    if (length < kHeadSize) return false;
    if (!is_carried(message.msgClass, message.msgType, direction::decode)) return false;
    return message.Decode(data, length, 0, 0);
}
