// The sound-card path through PortAudio in the sound process, on ALSA's null device so that no
// hardware is needed; and that process stopped, killed or crashed in a call.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "../counting_transport.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_hardware.h"
#include "standins/voice_engine/voe_network.h"
#include "support/child_processes.h"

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

// A channel that sends A-law through transport and plays out: its number, or -1.
int start_call(webrtc::VoEBase* base, webrtc::VoECodec* codec, webrtc::VoENetwork* network, webrtc::Transport& transport) {
  webrtc::CodecInst c{};
  if (base->Init() != 0) return -1;
  const int channel = base->CreateChannel();
  const bool started = codec->GetCodec(webrtc::kCodecEntryPcma, c) == 0 && codec->SetSendCodec(channel, c) == 0 &&
                       network->RegisterExternalTransport(channel, transport) == 0 &&
                       base->StartPlayout(channel) == 0 && base->StartSend(channel) == 0;
  return started ? channel : -1;
}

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

  counting_transport transport;
  const int channel = start_call(base, codec, network, transport);
  ASSERT_GE(channel, 0);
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

namespace {

// This process's children running the sound process.
std::vector<pid_t> sound_processes() { return child_processes::named(::getpid(), "Quorvex_sound"); }

template <class Condition>
bool becomes_true(Condition condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The sound process's card as the engine makes it, counting the opens that succeeded: the fault is
// made once the card runs, not while its process still lists.
class counted_card final : public webrtc::voe::device_backend {
 public:
  counted_card(std::unique_ptr<webrtc::voe::device_backend> card, std::atomic<int>& opens)
      : card(std::move(card)), opens(opens) {}
  std::vector<std::string> capture_names() override { return card->capture_names(); }
  std::vector<std::string> playout_names() override { return card->playout_names(); }
  bool start(const std::string& capture, const std::string& playout) override {
    const bool opened = card->start(capture, playout);
    if (opened) ++opens;
    return opened;
  }
  void stop() override { card->stop(); }
  void connect(std::shared_ptr<webrtc::voe::card_link> link) override { card->connect(std::move(link)); }
  int echo_delay_ms() const override { return card->echo_delay_ms(); }

 private:
  const std::unique_ptr<webrtc::voe::device_backend> card;
  std::atomic<int>& opens;
};

class sound_process_fault : public testing::TestWithParam<int> {};

// The card's loss is noticed (a stopped process within the watch's second of silence, a dead one at
// once), the call sends on the virtual clock meanwhile, the process is ended and reaped, and a new one
// carries the same call once the card is tried again.
TEST_P(sound_process_fault, leaves_the_call_going_and_a_new_process_carries_it) {
  ASSERT_TRUE(null_device_configured);
  const rlimit no_core{0, 0};
  ASSERT_EQ(0, setrlimit(RLIMIT_CORE, &no_core));  // inherited: a crash leaves no core file
  auto& hub = webrtc::voe::audio_hub::instance();
  std::atomic<int> opens{0};
  hub.use_card_factory([&](std::function<void()> stalled) -> std::unique_ptr<webrtc::voe::device_backend> {
    auto card = webrtc::voe::make_process_card(std::move(stalled));
    if (!card) return nullptr;
    return std::make_unique<counted_card>(std::move(card), opens);
  });
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::sound_card);
  auto* engine = webrtc::VoiceEngine::Create();
  auto* base = webrtc::VoEBase::GetInterface(engine);
  auto* codec = webrtc::VoECodec::GetInterface(engine);
  auto* network = webrtc::VoENetwork::GetInterface(engine);
  counting_transport transport;
  const int channel = start_call(base, codec, network, transport);
  ASSERT_GE(channel, 0);

  ASSERT_TRUE(becomes_true([&] { return opens > 0; }, std::chrono::seconds(30)));
  ASSERT_EQ(sound_processes().size(), 1u);
  const pid_t first = sound_processes().front();
  const int stops = hub.device_stops(), returns = hub.device_returns();
  // A second and a half of the card: it runs, past its start.
  const int opened_at = transport.packets;
  ASSERT_TRUE(becomes_true([&] { return transport.packets >= opened_at + 75; }, std::chrono::seconds(10)));
  ASSERT_EQ(0, ::kill(first, GetParam()));

  EXPECT_TRUE(becomes_true([&] { return hub.device_stops() > stops; }, std::chrono::seconds(10)));
  const int before = transport.packets;
  EXPECT_TRUE(becomes_true([&] { return transport.packets >= before + 25; }, std::chrono::seconds(10)))
      << "the call stopped sending";
  EXPECT_TRUE(becomes_true([&] { return hub.device_returns() > returns; }, std::chrono::seconds(20)))
      << "no new sound process carried the call";
  // The stopped or dead process was ended and reaped: its id is no longer ours.
  EXPECT_TRUE(becomes_true([&] { return ::kill(first, 0) != 0 && errno == ESRCH; }, std::chrono::seconds(10)));

  EXPECT_EQ(0, network->DeRegisterExternalTransport(channel));
  EXPECT_EQ(0, base->Terminate());
  for (int left : {base->Release(), codec->Release(), network->Release()}) EXPECT_EQ(left, 0);
  EXPECT_TRUE(webrtc::VoiceEngine::Delete(engine));
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::virtual_device);
  hub.use_card_factory(nullptr);
}

std::string signal_name(const testing::TestParamInfo<int>& info) {
  switch (info.param) {
    case SIGSTOP: return "stopped";
    case SIGKILL: return "killed";
    default: return "crashed";
  }
}

INSTANTIATE_TEST_SUITE_P(signals, sound_process_fault, testing::Values(SIGSTOP, SIGKILL, SIGSEGV), signal_name);

}  // namespace
