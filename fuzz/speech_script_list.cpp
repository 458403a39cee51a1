// Any bytes as the voice-pattern server's script list: Base64 text that decodes to a base address,
// "|" and entries "<id>,<path>" separated by ";". Every local name taken from an entry must be a
// plain file name in the script folder: "<digits>,<name>.wav" with no separator, "..", or control
// character.

#include "check.h"
#include "service/foundation/Spliter.h"
#include "service/foundation/base64.h"
#include "service/speech/VoicePatter.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<char> decoded(reply.size() * 2 + 1);
    const int32_t length = quorvex::base64_decode(decoded.data(), reply.c_str(), static_cast<int32_t>(reply.size()));
    const std::string text(decoded.data(), static_cast<size_t>(std::max(length, 0)));
    const CSpliter parts(text, "|", ";", ",");
    if (parts.children.size() != 2) return 0;
    for (const CSpliter& entry : parts.children[1].children) {
        const std::string local = quorvex::VoicePatter::local_name(entry.value);
        if (local.empty()) continue;
        const size_t comma = local.find(',');
        fuzz_check(comma != std::string::npos && comma > 0 &&
                       std::all_of(local.begin(), local.begin() + static_cast<long>(comma),
                                   [](unsigned char c) { return std::isdigit(c); }),
                   "a local name begins with the id and a comma");
        fuzz_check(local.size() > 4 && local.compare(local.size() - 4, 4, ".wav") == 0, "a local name ends in .wav");
        fuzz_check(local.find("..") == std::string::npos && local.find('/') == std::string::npos &&
                       local.find('\\') == std::string::npos &&
                       std::none_of(local.begin(), local.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
                   "a local name stays in the script folder");
    }
    return 0;
}
