// Any bytes as a run of iLBC frames. The first byte picks the mode (bit 0) and the enhancer
// (bit 1); then each frame is a control byte and the frame's bytes. Control bit 0 loses the
// frame (concealment); bit 1 hands the decoder the length in bits 2..7 instead of the frame
// size. A refused frame must leave the output untouched.

#include "fuzz/check.h"
#include "standins/voice_engine/ilbc/ilbc.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const auto mode = (data[0] & 1) ? ilbc::frame_mode::ms30 : ilbc::frame_mode::ms20;
    ilbc::decoder decoder(mode, (data[0] & 2) != 0);
    const size_t frame_bytes = mode == ilbc::frame_mode::ms30 ? 50 : 38;
    constexpr int16_t untouched = 0x5a5a;
    std::vector<int16_t> pcm(size_t(decoder.frame_samples()));
    size_t at = 1;
    while (at < size) {
        const uint8_t control = data[at++];
        const size_t available = std::min(frame_bytes, size - at);
        const size_t length = (control & 2) ? std::min(size_t(control >> 2), available) : available;
        if (control & 1) {
            decoder.conceal(pcm.data());
        } else {
            std::vector<uint8_t> frame(data + at, data + at + length);
            std::fill(pcm.begin(), pcm.end(), untouched);
            if (!decoder.decode(frame.data(), frame.size(), pcm.data())) {
                fuzz_check(std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == untouched; }),
                           "a refused frame writes no output");
                decoder.conceal(pcm.data());
            } else {
                fuzz_check(length == frame_bytes, "only a whole frame decodes");
            }
        }
        at += available;
    }
    return 0;
}
