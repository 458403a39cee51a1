// The library's headers declare C functions without saying so.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "standins/voice_engine/audio_codec.h"
#include "standins/voice_engine/audio_device.h"

namespace webrtc::voe {

namespace {

constexpr int kG729FrameBytes = 10;
constexpr int kG729SidBytes = 2;  // a comfort-noise frame from peers that suppress silence

// Owns one library context for its whole life; copying is deleted because two owners would close
// the same context twice.
class g729_encoder final : public audio_encoder {
 public:
  // The 0 turns off the library's silence detection, so each call to encode yields a full 10-byte
  // frame.
  g729_encoder() : context(initBcg729EncoderChannel(0)) {}
  ~g729_encoder() override { closeBcg729EncoderChannel(context); }
  g729_encoder(const g729_encoder&) = delete;
  g729_encoder& operator=(const g729_encoder&) = delete;

  int frame_samples() const override { return kFrameSamples; }
  int frame_bytes() const override { return kG729FrameBytes; }
  void encode(const int16_t* pcm, uint8_t* bytes) override {
    // The library needs somewhere to put the length, but it is fixed here and frame_bytes already
    // reports it.
    uint8_t length = 0;
    bcg729Encoder(context, pcm, bytes, &length);
  }

 private:
  bcg729EncoderChannelContextStruct* context;
};

// The context carries the decoder's history from frame to frame, so frames must be decoded or
// concealed in playing order, and one decoder serves one stream.
class g729_decoder final : public audio_decoder {
 public:
  g729_decoder() : context(initBcg729DecoderChannel()) {}
  ~g729_decoder() override { closeBcg729DecoderChannel(context); }
  g729_decoder(const g729_decoder&) = delete;
  g729_decoder& operator=(const g729_decoder&) = delete;

  int frame_samples() const override { return kFrameSamples; }
  int frame_bytes() const override { return kG729FrameBytes; }
  bool decode(const uint8_t* bytes, size_t length, int16_t* pcm) override {
    if (length == kG729FrameBytes) {
      bcg729Decoder(context, bytes, kG729FrameBytes, 0, 0, 0, pcm);
      return true;
    }
    // A comfort-noise frame is told by its length alone and flagged to the library, which then
    // generates 80 samples of noise.
    if (length == kG729SidBytes) {
      bcg729Decoder(context, bytes, kG729SidBytes, 0, 1, 0, pcm);
      return true;
    }
    // For any other length pcm is still filled; false tells the caller that the sound was made up.
    conceal(pcm);
    return false;
  }
  // No bytes and the erasure flag set: the library extrapolates from the frames before.
  void conceal(int16_t* pcm) override { bcg729Decoder(context, nullptr, 0, 1, 0, 0, pcm); }

 private:
  bcg729DecoderChannelContextStruct* context;
};

}  // namespace

std::unique_ptr<audio_encoder> make_g729_encoder() { return std::make_unique<g729_encoder>(); }
std::unique_ptr<audio_decoder> make_g729_decoder() { return std::make_unique<g729_decoder>(); }

}  // namespace webrtc::voe
