/*
 * Builds test engines, carries packets between them, and generates and measures tones for the
 * tests. Audio comes from a generator such as the sine here, passes through a sending engine to
 * the loopback, and goes from there into the receiving engine's network interface, while the
 * loopback records packets and sizes. The virtual device is one shared instance, so it must be
 * chosen and reset before an engine is constructed. A loopback must outlive its registration with
 * the sender, and its target engine must outlive the traffic.
 */
#include "engine_fixture.h"

#include "support/goertzel.h"

#include <gtest/gtest.h>

namespace voe_test {

test_engine::test_engine() {
  engine = webrtc::VoiceEngine::Create();
  base = webrtc::VoEBase::GetInterface(engine);
  codec = webrtc::VoECodec::GetInterface(engine);
  processing = webrtc::VoEAudioProcessing::GetInterface(engine);
  volume = webrtc::VoEVolumeControl::GetInterface(engine);
  dtmf = webrtc::VoEDtmf::GetInterface(engine);
  rtp_rtcp = webrtc::VoERTP_RTCP::GetInterface(engine);
  network = webrtc::VoENetwork::GetInterface(engine);
  file = webrtc::VoEFile::GetInterface(engine);
  video_sync = webrtc::VoEVideoSync::GetInterface(engine);
  hardware = webrtc::VoEHardware::GetInterface(engine);
  external_media = webrtc::VoEExternalMedia::GetInterface(engine);
  neteq_stats = webrtc::VoENetEqStats::GetInterface(engine);
  EXPECT_EQ(0, base->Init());
}

// Terminates while the interfaces are still held, then gives back each one obtained in the
// constructor, since the final check expects Delete to succeed.
test_engine::~test_engine() {
  base->Terminate();
  base->Release();
  codec->Release();
  processing->Release();
  volume->Release();
  dtmf->Release();
  rtp_rtcp->Release();
  network->Release();
  file->Release();
  video_sync->Release();
  hardware->Release();
  external_media->Release();
  neteq_stats->Release();
  EXPECT_TRUE(webrtc::VoiceEngine::Delete(engine));
}

webrtc::CodecInst test_engine::codec_entry(int entry, int pacsize) {
  webrtc::CodecInst c{};
  EXPECT_EQ(0, codec->GetCodec(entry, c));
  if (pacsize) c.pacsize = pacsize;
  return c;
}

int loopback::SendPacket(int channel, const void* data, size_t len) {
  sender_channel = channel;
  sizes.push_back(len);
  std::vector<uint8_t> packet(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
  packets.push_back(packet);
  // Captures this, so an impairment step that holds packets back may call it later only while the
  // loopback exists.
  deliver_fn deliver = [this](const std::vector<uint8_t>& p) {
    target->ReceivedRTPPacket(target_channel, p.data(), p.size());
  };
  if (impair)
    impair(std::move(packet), deliver);
  else
    deliver(packet);
  return static_cast<int>(len);
}

void use_virtual_device() {
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::virtual_device);
  webrtc::voe::virtual_audio_device::instance().reset();
}

std::function<void(int16_t*, int)> sine(double frequency, double amplitude) {
  // The phase is on the heap and shared by copies of the returned function, so the wave runs on
  // without a jump from one frame to the next.
  auto phase = std::make_shared<double>(0);
  return [=](int16_t* frame, int samples) {
    for (int i = 0; i < samples; ++i) {
      frame[i] = static_cast<int16_t>(amplitude * std::sin(*phase));
      *phase += 2 * M_PI * frequency / webrtc::voe::kSampleRate;
    }
  };
}

double tone_share(const int16_t* samples, size_t count, double frequency) {
  return ::tone_share(samples, count, frequency, webrtc::voe::kSampleRate);
}

double tone_share(const std::vector<int16_t>& samples, double frequency, size_t skip) {
  // Guards the unsigned subtraction below, which would wrap around for a signal shorter than the
  // skip.
  if (samples.size() <= skip) return 0;
  return tone_share(samples.data() + skip, samples.size() - skip, frequency);
}

double rms(const int16_t* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
  return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

}  // namespace voe_test
