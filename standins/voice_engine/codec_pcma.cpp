/*
 * Codes and decodes A-law, one byte per sample and one 10 ms frame per call. The encoder keeps no
 * state; the decoder remembers its last output to cover lost frames.
 */
#include <algorithm>
#include <array>

#include "standins/voice_engine/audio_codec.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/g711.h"

namespace webrtc::voe {

namespace {

class pcma_encoder final : public audio_encoder {
 public:
  int frame_samples() const override { return kFrameSamples; }
  int frame_bytes() const override { return kFrameSamples; }
  void encode(const int16_t* pcm, uint8_t* bytes) override {
    for (int i = 0; i < kFrameSamples; ++i) bytes[i] = alaw_encode(pcm[i]);
  }
};

// Conceals by repeating the last good frame, halved each time, so a long gap fades to silence.
class pcma_decoder final : public audio_decoder {
 public:
  int frame_samples() const override { return kFrameSamples; }
  int frame_bytes() const override { return kFrameSamples; }
  bool decode(const uint8_t* bytes, size_t length, int16_t* pcm) override {
    // The bytes are not read unless exactly one frame is there. A wrong length counts as a loss
    // and also halves the remembered frame.
    if (length != static_cast<size_t>(kFrameSamples)) {
      conceal(pcm);
      return false;
    }
    for (int i = 0; i < kFrameSamples; ++i) pcm[i] = alaw_decode(bytes[i]);
    std::copy(pcm, pcm + kFrameSamples, last.begin());
    return true;
  }
  void conceal(int16_t* pcm) override {
    // The remembered frame itself is halved, before it is played: a sample of 1000 comes out as
    // 500, 250, 125 and is 0 at the tenth loss. Division rounds towards zero, so negative samples
    // get there too, where a shift would stick at -1.
    for (auto& s : last) s = static_cast<int16_t>(s / 2);
    std::copy(last.begin(), last.end(), pcm);
  }

 private:
  std::array<int16_t, kFrameSamples> last{};
};

}  // namespace

std::unique_ptr<audio_encoder> make_pcma_encoder() { return std::make_unique<pcma_encoder>(); }
std::unique_ptr<audio_decoder> make_pcma_decoder() { return std::make_unique<pcma_decoder>(); }

}  // namespace webrtc::voe
