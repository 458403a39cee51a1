#pragma once
// The engine's view of a codec: fixed frames of 8 kHz samples in, fixed-size frames of bytes out.
// A codec joins the engine through one adapter file and one line in codec_table.cpp.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace webrtc::voe {

class audio_encoder {
 public:
  virtual ~audio_encoder() = default;
  virtual int frame_samples() const = 0;
  virtual int frame_bytes() const = 0;
  virtual void encode(const int16_t* pcm, uint8_t* bytes) = 0;
};

class audio_decoder {
 public:
  virtual ~audio_decoder() = default;
  virtual int frame_samples() const = 0;
  virtual int frame_bytes() const = 0;
  // False when the frame is refused; pcm then holds concealment.
  virtual bool decode(const uint8_t* bytes, size_t length, int16_t* pcm) = 0;
  // One frame standing in for a lost one.
  virtual void conceal(int16_t* pcm) = 0;
};

std::unique_ptr<audio_encoder> make_pcma_encoder();
std::unique_ptr<audio_decoder> make_pcma_decoder();
std::unique_ptr<audio_encoder> make_g729_encoder();
std::unique_ptr<audio_decoder> make_g729_decoder();
std::unique_ptr<audio_encoder> make_ilbc_encoder();
std::unique_ptr<audio_decoder> make_ilbc_decoder();

}  // namespace webrtc::voe
