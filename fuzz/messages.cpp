// Any bytes, decoded as the message class that the first byte picks from the catalog. What decodes
// is dumped, encoded again and released, so that the encoder, the dump and the release see decoded
// values; what the service encodes must decode again.

#include "fuzz/check.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/message_catalog.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<quorvex::message_kind>& catalog = quorvex::message_catalog();
    if (size == 0 || data[0] >= catalog.size()) return -1;
    const quorvex::message_kind& kind = catalog[data[0]];

    const CIPCCMsgExchanger exchanger;
    const std::unique_ptr<SIPCCMessage> message = kind.make();
    if (!exchanger.Deserialize(reinterpret_cast<const char*>(data + 1), static_cast<int32_t>(size - 1), *message))
        return 0;
    message->Dump();

    std::unique_ptr<char[]> encoded;
    int32_t length = 0;
    exchanger.Serialize(*message, encoded, length);
    if (length > 0) {
        fuzz_check(length == message->EncodedLength(), "a message encodes to its encoded length");
        const std::unique_ptr<SIPCCMessage> again = kind.make();
        fuzz_check(exchanger.Deserialize(encoded.get(), length, *again), "an encoded message decodes again");
    }
    message->ReleaseBuffers();
    return 0;
}
