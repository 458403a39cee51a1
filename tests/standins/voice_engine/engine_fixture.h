#pragma once
// Engines on the virtual device, joined by a loopback transport, and a tone detector.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/voe_audio_processing.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_dtmf.h"
#include "standins/voice_engine/voe_external_media.h"
#include "standins/voice_engine/voe_file.h"
#include "standins/voice_engine/voe_hardware.h"
#include "standins/voice_engine/voe_neteq_stats.h"
#include "standins/voice_engine/voe_network.h"
#include "standins/voice_engine/voe_rtp_rtcp.h"
#include "standins/voice_engine/voe_video_sync.h"
#include "standins/voice_engine/voe_volume_control.h"

namespace voe_test {

// One engine with every interface, initialised on the virtual device.
struct test_engine {
  test_engine();
  ~test_engine();
  test_engine(const test_engine&) = delete;
  test_engine& operator=(const test_engine&) = delete;

  webrtc::VoiceEngine* engine = nullptr;
  webrtc::VoEBase* base = nullptr;
  webrtc::VoECodec* codec = nullptr;
  webrtc::VoEAudioProcessing* processing = nullptr;
  webrtc::VoEVolumeControl* volume = nullptr;
  webrtc::VoEDtmf* dtmf = nullptr;
  webrtc::VoERTP_RTCP* rtp_rtcp = nullptr;
  webrtc::VoENetwork* network = nullptr;
  webrtc::VoEFile* file = nullptr;
  webrtc::VoEVideoSync* video_sync = nullptr;
  webrtc::VoEHardware* hardware = nullptr;
  webrtc::VoEExternalMedia* external_media = nullptr;
  webrtc::VoENetEqStats* neteq_stats = nullptr;

  // Entry `entry` with the packet size given (0: the entry's own).
  webrtc::CodecInst codec_entry(int entry, int pacsize = 0);
};

// Delivers every packet to a channel of another engine, through an optional impairment step.
class loopback : public webrtc::Transport {
 public:
  loopback(webrtc::VoENetwork* to, int channel) : target(to), target_channel(channel) {}
  int SendPacket(int channel, const void* data, size_t len) override;
  int SendRTCPPacket(int, const void*, size_t) override { return 0; }

  // Replaces delivery: called with each packet and a function that delivers a packet.
  using deliver_fn = std::function<void(const std::vector<uint8_t>&)>;
  std::function<void(std::vector<uint8_t>, const deliver_fn&)> impair;

  std::vector<size_t> sizes;
  std::vector<std::vector<uint8_t>> packets;
  int sender_channel = -1;

 private:
  webrtc::VoENetwork* target;
  int target_channel;
};

// The virtual device, reset, with a fresh manual clock.
void use_virtual_device();

// A base that puts the virtual device in place before a fixture's engine starts.
struct on_virtual_device {
  on_virtual_device() { use_virtual_device(); }
};

std::function<void(int16_t*, int)> sine(double frequency, double amplitude);

// Power of one frequency in a block of samples (Goertzel), normalised by the block's energy.
double tone_share(const int16_t* samples, size_t count, double frequency);

// The share of a frequency over the whole signal, skipping `skip` samples at the start.
double tone_share(const std::vector<int16_t>& samples, double frequency, size_t skip = 0);

double rms(const int16_t* samples, size_t count);

}  // namespace voe_test
