// Any bytes as what the TCP proxy sends: the first kSizes bytes give the sizes of the pieces the
// rest arrives in, taken in turn. No frame handed on is over the maximum payload, nothing is handed
// on after a decode error, and the frames do not depend on how the bytes were cut.

#include "fuzz/check.h"
#include "service/foundation/messaging/tcp_proxy_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using quorvex::tcp_proxy_codec;

constexpr size_t kSizes = 4;

using frame = std::tuple<std::string, uint32_t, uint16_t, bool>;  // payload, address, port, error

class collector {
public:
    collector()
        : codec_([this](const char* payload, uint32_t length, uint32_t ip, uint16_t port) { take(payload, length, ip, port); },
                 [](const char*, size_t) { return true; })
    {
    }

    void decode(const uint8_t* data, size_t length) { codec_.decode(reinterpret_cast<const char*>(data), length); }
    const std::vector<frame>& frames() const { return frames_; }

private:
    void take(const char* payload, uint32_t length, uint32_t ip, uint16_t port)
    {
        fuzz_check(!failed_, "nothing is handed on after a decode error");
        if (!payload) {
            fuzz_check(length == tcp_proxy_codec::kErrorLength && ip == tcp_proxy_codec::kErrorIp &&
                           port == tcp_proxy_codec::kErrorPort,
                       "a decode error comes as the error values");
            failed_ = true;
            frames_.emplace_back(std::string(), ip, port, true);
            return;
        }
        fuzz_check(length <= tcp_proxy_codec::kMaxPayload, "no frame is over the maximum payload");
        frames_.emplace_back(std::string(payload, length), ip, port, false);
    }

    tcp_proxy_codec codec_;
    std::vector<frame> frames_;
    bool failed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSizes) return -1;
    const uint8_t* const sizes = data;
    const uint8_t* const stream = data + kSizes;
    const size_t length = size - kSizes;

    collector in_pieces;
    for (size_t at = 0, turn = 0; at < length; ++turn) {
        const size_t piece = std::min<size_t>(sizes[turn % kSizes] + 1u, length - at);
        in_pieces.decode(stream + at, piece);
        at += piece;
    }
    collector whole;
    whole.decode(stream, length);
    fuzz_check(in_pieces.frames() == whole.frames(), "the frames do not depend on how the bytes were cut");
    return 0;
}
