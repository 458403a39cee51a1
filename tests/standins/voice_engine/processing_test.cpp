// Echo cancelling and noise suppression on the microphone, measured on what the channel sends.

#include <gtest/gtest.h>

#include <random>

#include "engine_fixture.h"
#include "standins/voice_engine/wav_file.h"

namespace voe_test {
namespace {

using webrtc::voe::kFrameSamples;
using webrtc::voe::virtual_audio_device;

// The level of what a channel sends, over the frames after a settling time.
struct level_meter : webrtc::VoEMediaProcess {
  int frames = 0, settle = 0;
  double sum = 0;
  long counted = 0;
  void Process(int, webrtc::ProcessingTypes, int16_t audio[], int length, int, bool) override {
    if (frames++ < settle) return;
    for (int i = 0; i < length; ++i) sum += double(audio[i]) * audio[i];
    counted += length;
  }
  double rms() const { return counted ? std::sqrt(sum / double(counted)) : 0; }
};

class processing : public ::testing::Test, on_virtual_device {
 protected:
  test_engine e;
  int ch = e.base->CreateChannel();
  loopback nowhere{e.network, ch};

  // Runs seconds of audio with the channel sending and returns the sent level after the first second.
  double sent_level(int seconds) {
    level_meter meter;
    meter.settle = 100;
    EXPECT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryPcma)));
    EXPECT_EQ(0, e.network->RegisterExternalTransport(ch, nowhere));
    EXPECT_EQ(0, e.external_media->RegisterExternalMediaProcessing(ch, webrtc::kRecordingPerChannel, meter));
    EXPECT_EQ(0, e.base->StartSend(ch));
    virtual_audio_device::instance().pump(100 * seconds);
    e.base->StopSend(ch);
    e.external_media->DeRegisterExternalMediaProcessing(ch, webrtc::kRecordingPerChannel);
    e.network->DeRegisterExternalTransport(ch);
    return meter.rms();
  }
};

std::function<void(int16_t*, int)> noise(double amplitude, unsigned seed) {
  auto random = std::make_shared<std::mt19937>(seed);
  return [=](int16_t* frame, int samples) {
    std::normal_distribution<double> gauss(0, amplitude);
    for (int i = 0; i < samples; ++i) frame[i] = static_cast<int16_t>(gauss(*random));
  };
}

TEST_F(processing, noise_suppression_lowers_steady_noise) {
  virtual_audio_device::instance().set_capture(noise(1000, 3));
  double plain = sent_level(2);
  ASSERT_EQ(0, e.processing->SetNsStatus(true, webrtc::kNsDefault));
  virtual_audio_device::instance().set_capture(noise(1000, 3));
  double suppressed = sent_level(2);
  EXPECT_NEAR(plain, 1000, 100);
  EXPECT_LT(suppressed, plain / 3);
}

TEST_F(processing, echo_of_what_the_agent_hears_is_cancelled) {
  // The agent hears noise from a file; the microphone picks it up again 40 ms later at half level.
  std::vector<int16_t> far(8000 * 6);
  std::mt19937 random(5);
  std::normal_distribution<double> gauss(0, 4000);
  for (auto& s : far) s = static_cast<int16_t>(gauss(random));
  std::string path = ::testing::TempDir() + "voe_far_end.wav";
  webrtc::voe::wav_writer writer;
  ASSERT_TRUE(writer.open(path, -1));
  writer.write(far.data(), static_cast<int>(far.size()));
  writer.close();

  constexpr int kEchoFrames = 4;  // a 40 ms echo path
  auto measure = [&](bool cancel) {
    EXPECT_EQ(0, e.processing->SetEcStatus(cancel, webrtc::kEcAec));
    auto tick = std::make_shared<long>(0);
    virtual_audio_device::instance().set_capture([&far, tick](int16_t* frame, int samples) {
      long at = (*tick)++ - kEchoFrames;
      for (int i = 0; i < samples; ++i)
        frame[i] = at < 0 ? 0 : static_cast<int16_t>(far[(size_t(at) * kFrameSamples + i) % far.size()] / 2);
    });
    EXPECT_EQ(0, e.base->StartPlayout(ch));
    EXPECT_EQ(0, e.file->StartPlayingFileLocally(ch, path.c_str(), true));
    double level = sent_level(5);
    e.file->StopPlayingFileLocally(ch);
    e.base->StopPlayout(ch);
    return level;
  };
  double echo = measure(false);
  double cancelled = measure(true);
  EXPECT_NEAR(echo, 2000, 200);
  EXPECT_LT(cancelled, echo / 10);
}

}  // namespace
}  // namespace voe_test
