// The sound-card path through PortAudio, on ALSA's null device so that no hardware is needed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../counting_transport.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_hardware.h"
#include "standins/voice_engine/voe_network.h"

namespace {

using voe_test::counting_transport;

// ALSA reads the user's configuration from $HOME when it first starts.
const bool null_device_configured = [] {
  auto home = std::filesystem::temp_directory_path() / "voe_sound_card_home";
  std::filesystem::create_directories(home);
  std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n"
                                       "pcm.nullcard { type null hint { show on description \"Null\" } }\n";
  return setenv("HOME", home.c_str(), 1) == 0;
}();

TEST(sound_card, capture_and_playout_run_on_the_device_threads) {
  ASSERT_TRUE(null_device_configured);
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::sound_card);
  auto* engine = webrtc::VoiceEngine::Create();
  auto* base = webrtc::VoEBase::GetInterface(engine);
  auto* codec = webrtc::VoECodec::GetInterface(engine);
  auto* hardware = webrtc::VoEHardware::GetInterface(engine);
  auto* network = webrtc::VoENetwork::GetInterface(engine);

  // The null card, and another device: ALSA's default (with a PulseAudio server of the user's
  // running, pulseaudio's ALSA configuration lists its device too and makes it the default).
  int devices = 0;
  ASSERT_EQ(0, hardware->GetNumOfRecordingDevices(devices));
  ASSERT_GE(devices, 2);
  int null_card = -1;
  for (int i = 0; i < devices; ++i) {
    char name[128] = {};
    if (hardware->GetRecordingDeviceName(i, name, nullptr) == 0 && std::string(name) == "nullcard") null_card = i;
  }
  ASSERT_GE(null_card, 0) << "the null card is not listed";
  ASSERT_EQ(0, hardware->SetRecordingDevice(null_card));
  ASSERT_EQ(0, hardware->SetPlayoutDevice(-2));

  ASSERT_EQ(0, base->Init());
  int channel = base->CreateChannel();
  webrtc::CodecInst c{};
  ASSERT_EQ(0, codec->GetCodec(webrtc::kCodecEntryPcma, c));
  ASSERT_EQ(0, codec->SetSendCodec(channel, c));
  counting_transport transport;
  ASSERT_EQ(0, network->RegisterExternalTransport(channel, transport));
  ASSERT_EQ(0, base->StartPlayout(channel));
  ASSERT_EQ(0, base->StartSend(channel));
  // The device paces the capture thread: wait for a few packets, not for a time.
  for (int i = 0; i < 200 && transport.packets < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(transport.packets, 5);

  ASSERT_EQ(0, hardware->SetRecordingDevice(null_card == 0 ? 1 : 0));  // reopens the device while it runs
  int before = transport.packets;
  for (int i = 0; i < 200 && transport.packets < before + 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(transport.packets, before + 5);

  EXPECT_EQ(0, network->DeRegisterExternalTransport(channel));
  EXPECT_EQ(0, base->Terminate());
  for (int left : {base->Release(), codec->Release(), hardware->Release(), network->Release()}) EXPECT_EQ(left, 0);
  EXPECT_TRUE(webrtc::VoiceEngine::Delete(engine));
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::virtual_device);
}

}  // namespace
