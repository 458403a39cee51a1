#pragma once
// A channel's received audio: RTP in on any thread, 10 ms frames out on the playout thread.
// Frames wait in a timestamp-driven jitter buffer (speexdsp); gaps are concealed by the codec,
// and a long silence from the far end fades to silence.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "standins/voice_engine/audio_codec.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/reception_statistics.h"

struct JitterBuffer_;

namespace webrtc::voe {

constexpr int kConcealedFrames = 10;   // 100 ms of concealment before silence
constexpr int kMaxFrameSamples = 480;  // the longest codec frame the engine decodes

class receive_path {
 public:
  receive_path();
  ~receive_path();
  receive_path(const receive_path&) = delete;
  receive_path& operator=(const receive_path&) = delete;

  // -1 for a malformed packet or one the engine has no codec for.
  int on_packet(const uint8_t* data, size_t length);
  void next_frame(int16_t* frame);
  CallStatistics statistics();
  // Drops what is buffered, e.g. when receiving stops.
  void reset();

 private:
  bool use_decoder(int payload_type);
  void decode_next(int16_t* frame);

  std::mutex lock;
  JitterBuffer_* buffer;
  std::unique_ptr<audio_decoder> decoder;
  int decoder_type = -1;
  bool has_audio = false;
  int missing = 0;
  // Samples of a decoded frame longer than 10 ms still to be played.
  std::array<int16_t, kMaxFrameSamples> pending{};
  int pending_at = 0;
  int pending_count = 0;
  reception_statistics stats;
};

}  // namespace webrtc::voe
