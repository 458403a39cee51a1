// Any bytes as payloads for the engine's decoders. The first byte picks the codec (G.711 A-law,
// G.729, iLBC); then each frame is a length byte (its payload, cut to what is left) or, with the
// top bit, a lost frame. A decoder reads only the payload and writes one frame whatever it is given.

#include "fuzz/check.h"
#include "standins/voice_engine/audio_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int16_t kUntouched = 0x5a5a;
constexpr uint8_t kLost = 0x80;
constexpr int kMaxFrames = 32;  // a decoder's state is reached within a few frames; more only slows the run

std::unique_ptr<webrtc::voe::audio_decoder> make(uint8_t pick)
{
    switch (pick % 3) {
    case 0: return webrtc::voe::make_pcma_decoder();
    case 1: return webrtc::voe::make_g729_decoder();
    default: return webrtc::voe::make_ilbc_decoder();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::unique_ptr<webrtc::voe::audio_decoder> decoder = make(data[0]);
    const size_t samples = static_cast<size_t>(decoder->frame_samples());
    std::vector<int16_t> pcm(samples + 1);
    size_t at = 1;
    for (int frames = 0; at < size && frames < kMaxFrames; ++frames) {
        const uint8_t control = data[at++];
        pcm.back() = kUntouched;
        if (control & kLost) {
            decoder->conceal(pcm.data());
        } else {
            const size_t length = std::min<size_t>(control, size - at);
            const std::vector<uint8_t> payload(data + at, data + at + length);  // exactly its length, for ASan
            decoder->decode(payload.data(), payload.size(), pcm.data());
            at += length;
        }
        fuzz_check(pcm.back() == kUntouched, "a decoder writes no more than one frame");
    }
    return 0;
}
