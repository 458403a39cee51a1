/*
 * Fits the iLBC encoder and decoder to the engine's codec interfaces, both fixed to one frame
 * mode, so the rest of the engine can use them like the other codecs.
 */
#include "standins/voice_engine/audio_codec.h"
#include "standins/voice_engine/ilbc/ilbc.h"

namespace webrtc::voe {

namespace {

// The engine's iLBC entry is the 30 ms mode: 240 samples in 50 bytes.
constexpr ilbc::frame_mode kIlbcMode = ilbc::frame_mode::ms30;
constexpr int kIlbcFrameBytes = 50;

class ilbc_encoder final : public audio_encoder {
 public:
  int frame_samples() const override { return codec.frame_samples(); }
  int frame_bytes() const override { return codec.frame_bytes(); }
  // Reads a whole 240-sample frame, so the caller must first gather three 10 ms frames, as the
  // channel does in its pcm array.
  void encode(const int16_t* pcm, uint8_t* bytes) override { codec.encode(pcm, bytes); }

 private:
  ilbc::encoder codec{kIlbcMode};
};

class ilbc_decoder final : public audio_decoder {
 public:
  int frame_samples() const override { return codec.frame_samples(); }
  // Must stay in step with kIlbcMode and with the iLBC sizes in payload_layout.
  int frame_bytes() const override { return kIlbcFrameBytes; }
  bool decode(const uint8_t* bytes, size_t length, int16_t* pcm) override {
    // A payload the codec refuses is replaced by concealment; false tells the caller so.
    if (codec.decode(bytes, length, pcm)) return true;
    conceal(pcm);
    return false;
  }
  void conceal(int16_t* pcm) override { codec.conceal(pcm); }

 private:
  ilbc::decoder codec{kIlbcMode};
};

}  // namespace

std::unique_ptr<audio_encoder> make_ilbc_encoder() { return std::make_unique<ilbc_encoder>(); }
std::unique_ptr<audio_decoder> make_ilbc_decoder() { return std::make_unique<ilbc_decoder>(); }

}  // namespace webrtc::voe
