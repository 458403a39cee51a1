#pragma once
// One engine channel: its send path (processing, encoding, packets to the transport) and its
// receive path (jitter buffer, decoding, processing before playout).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "standins/voice_engine/audio_codec.h"
#include "standins/voice_engine/audio_processor.h"
#include "standins/voice_engine/codec_table.h"
#include "standins/voice_engine/common_types.h"
#include "standins/voice_engine/dtmf_tone.h"
#include "standins/voice_engine/file_player.h"
#include "standins/voice_engine/receive_path.h"
#include "standins/voice_engine/voe_external_media.h"
#include "standins/voice_engine/wav_file.h"

namespace webrtc::voe {

// Index of a processing type among a channel's registrations.
int processing_slot(ProcessingTypes type);
constexpr int kProcessingSlots = 3;

class channel {
 public:
  explicit channel(int number);

  // Engine thread settings; the engine lock is held around every call below except receive.
  int set_send_codec(const CodecInst& codec);
  bool can_send() const { return encoder != nullptr; }
  void start_sending();

  // Capture thread: one 10 ms frame of the processed microphone.
  void send_frame(const int16_t* microphone);
  // Playout thread: this channel's next 10 ms to be played.
  void playout_frame(int16_t* frame);

  const int number;
  std::atomic<bool> sending{false};
  std::atomic<bool> receiving{false};
  bool playing = false;
  bool muted = false;
  Transport* transport = nullptr;
  VoEMediaProcess* processors[kProcessingSlots] = {};
  dtmf_tone dtmf;
  file_player microphone_file;
  bool microphone_file_mixes = false;
  file_player local_file;
  wav_writer sent_recording;
  wav_writer playout_recording;
  std::unique_ptr<audio_processor> receive_noise;  // set when enabled for this channel
  // Shared with the threads that deliver packets.
  const std::shared_ptr<receive_path> receiver = std::make_shared<receive_path>();

 private:
  void send_packet();

  std::unique_ptr<audio_encoder> encoder;
  int packet_samples = 0;
  int payload_type = 0;
  // PCM waiting for a whole codec frame, then coded frames waiting for a whole packet.
  std::array<int16_t, kMaxFrameSamples> pcm{};
  int pcm_count = 0;
  std::array<uint8_t, kMaxPacketBytes> packet{};
  size_t payload_bytes = 0;
  int packet_count_samples = 0;
  uint16_t sequence;
  uint32_t timestamp;
  uint32_t ssrc;
};

}  // namespace webrtc::voe
