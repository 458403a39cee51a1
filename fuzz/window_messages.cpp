// Any bytes as a datagram in a window's mailbox (the video window's messages among them): what
// decodes is written back to the same bytes, and nothing longer than a message may be decodes.

#include "check.h"
#include "platform/window_channel.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<platform::window_message> message = platform::window_channel::decode(data, size);
    if (!message) return 0;
    fuzz_check(message->text.size() <= platform::window_channel::kMaxText, "a decoded text fits a message");
    fuzz_check(platform::window_channel::encode(*message) == std::string(reinterpret_cast<const char*>(data), size),
               "a decoded message encodes to the same datagram");
    return 0;
}
