// Any bytes as a call's media description. A list that decodes must encode into exactly its
// encoded length and decode again from those bytes.

#include "fuzz/check.h"
#include "service/protocol/MediaInfoList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MediaInfoList list;
    const int32_t consumed = list.Decode(reinterpret_cast<const char*>(data), size);
    if (consumed < 0) {
        fuzz_check(list.Empty(), "a list that fails to decode is empty");
        return 0;
    }
    fuzz_check(static_cast<size_t>(consumed) <= size, "a decode consumes only the bytes it has");
    list.ToString();
    list.GetValue("p");

    std::vector<char> encoded(list.EncodedLength());
    const int32_t written = list.Encode(encoded.data(), encoded.size());
    fuzz_check(written == static_cast<int32_t>(encoded.size()), "a list encodes into its encoded length");
    MediaInfoList again;
    fuzz_check(again.Decode(encoded.data(), encoded.size()) == written, "an encoded list decodes again whole");
    return 0;
}
