// A call whose sound server goes away (JACK killed or stopped, PulseAudio killed): the loss is noticed
// and counted, the call goes on sending on the virtual clock, its hang-up returns at once, and the
// process ends with status 0 (the sound library, in the sound process, never aborts it). Once a
// server is back, the next call opens its device again through a new sound process. Run as another
// user where the test may, each case in a child of its own with its own server.

#include "../counting_transport.h"
#include "standins/voice_engine/audio_device.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_external_media.h"
#include "standins/voice_engine/voe_hardware.h"
#include "standins/voice_engine/voe_network.h"
#include "support/sound_servers.h"
#include "support/users.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace std::chrono_literals;
using sound_servers::becomes_true;

// Generous: the watchdog notices a silent device within about a second.
constexpr auto kNoticed = 10s;
constexpr auto kCardRuns = 20s;
constexpr auto kHangUp = 5s;
// From the streams' open on the server to the card's ticks driving the call.
constexpr auto kSettle = 500ms;
// Packets a call sends in a second of the virtual clock, with room for a busy machine.
constexpr int kPacketsInASecond = 20;
constexpr uid_t kLossUser = test_users::kOtherUser - 20;

enum outcome {
  kAllWell = 0,
  kServerDidNotStart,
  kCardDidNotRun,
  kLossNotNoticed,
  kPacketsStopped,
  kHangUpHeld,
  kNextCallSilent,
};

const char* describe(int status) {
  switch (status) {
    case kAllWell: return "all well";
    case kServerDidNotStart: return "the server did not start";
    case kCardDidNotRun: return "the call's stream never appeared on the server";
    case kLossNotNoticed: return "the server's end was not noticed";
    case kPacketsStopped: return "the call stopped sending after the server's end";
    case kHangUpHeld: return "the hang-up waited";
    case kNextCallSilent: return "the next call's stream never appeared on the server started again";
    default: return "the child hung, aborted or failed";
  }
}

// An engine with the interfaces a call uses.
struct engine {
  engine() { base->Init(); }
  ~engine() {
    base->Terminate();
    base->Release();
    codec->Release();
    network->Release();
    hardware->Release();
    external_media->Release();
    webrtc::VoiceEngine::Delete(voice);
  }
  engine(const engine&) = delete;
  engine& operator=(const engine&) = delete;

  webrtc::VoiceEngine* voice = webrtc::VoiceEngine::Create();
  webrtc::VoEBase* base = webrtc::VoEBase::GetInterface(voice);
  webrtc::VoECodec* codec = webrtc::VoECodec::GetInterface(voice);
  webrtc::VoENetwork* network = webrtc::VoENetwork::GetInterface(voice);
  webrtc::VoEHardware* hardware = webrtc::VoEHardware::GetInterface(voice);
  webrtc::VoEExternalMedia* external_media = webrtc::VoEExternalMedia::GetInterface(voice);
};

struct counting_playout : webrtc::VoEMediaProcess {
  std::atomic<int> frames{0};
  void Process(int, webrtc::ProcessingTypes, int16_t*, int, int, bool) override { ++frames; }
};

int failures(engine& e) {
  int count = 0;
  e.hardware->GetSoundDeviceFailures(count);
  return count;
}

int device_index(engine& e, const std::string& name, bool capture) {
  if (name.empty()) return webrtc::kDefaultAudioDevice;
  int count = 0;
  capture ? e.hardware->GetNumOfRecordingDevices(count) : e.hardware->GetNumOfPlayoutDevices(count);
  for (int i = 0; i < count; ++i) {
    char text[128] = {};
    const int got = capture ? e.hardware->GetRecordingDeviceName(i, text, nullptr)
                            : e.hardware->GetPlayoutDeviceName(i, text, nullptr);
    if (got == 0 && name == text) return i;
  }
  return webrtc::kDefaultAudioDevice;
}

// One call on the server's device: its engine, sending and playing out.
struct call {
  explicit call(const sound_servers::server& server) : e(std::make_unique<engine>()) {
    e->hardware->SetRecordingDevice(device_index(*e, server.device(), true));
    e->hardware->SetPlayoutDevice(device_index(*e, server.device(), false));
    channel = e->base->CreateChannel();
    webrtc::CodecInst pcma{};
    e->codec->GetCodec(webrtc::kCodecEntryPcma, pcma);
    pcma.pacsize = 160;
    e->codec->SetSendCodec(channel, pcma);
    e->network->RegisterExternalTransport(channel, sent);
    e->external_media->RegisterExternalMediaProcessing(channel, webrtc::kPlaybackPerChannel, played);
    e->base->StartSend(channel);
    e->base->StartPlayout(channel);
  }
  // The hang-up as the service makes it; how long it took.
  std::chrono::steady_clock::duration hang_up() {
    const auto start = std::chrono::steady_clock::now();
    e->base->StopPlayout(channel);
    e->base->StopSend(channel);
    e->external_media->DeRegisterExternalMediaProcessing(channel, webrtc::kPlaybackPerChannel);
    e->network->DeRegisterExternalTransport(channel);
    e->base->DeleteChannel(channel);
    e.reset();
    return std::chrono::steady_clock::now() - start;
  }
  bool keeps_sending() {
    const int before = sent.packets;
    std::this_thread::sleep_for(1s);
    return sent.packets - before >= kPacketsInASecond;
  }

  voe_test::counting_transport sent;
  counting_playout played;
  std::unique_ptr<engine> e;
  int channel = -1;
};

int call_through_the_loss(sound_servers::server& server, int signal, bool sound_returns) {
  if (!server.start()) return kServerDidNotStart;
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::sound_card);
  {
    call first(server);
    if (!becomes_true([&] { return server.has_our_stream(); }, kCardRuns)) return kCardDidNotRun;
    std::this_thread::sleep_for(kSettle);
    const int before = failures(*first.e);
    server.stop(signal);
    if (!becomes_true([&] { return failures(*first.e) > before; }, kNoticed)) return kLossNotNoticed;
    if (!first.keeps_sending()) return kPacketsStopped;
    if (first.hang_up() > kHangUp) return kHangUpHeld;
  }
  if (!server.start()) return kServerDidNotStart;
  call next(server);
  if (sound_returns) {
    if (!becomes_true([&] { return server.has_our_stream(); }, kCardRuns)) return kNextCallSilent;
  } else if (!next.keeps_sending()) {
    return kPacketsStopped;
  }
  if (next.hang_up() > kHangUp) return kHangUpHeld;
  return kAllWell;
}

int lose_the_server(sound_servers::server& server, int signal, bool sound_returns) {
  const int outcome = call_through_the_loss(server, signal, sound_returns);
  server.stop(SIGTERM);
  return outcome;
}

struct loss_case {
  const char* name;
  const char* program;
  std::function<std::unique_ptr<sound_servers::server>(const std::string& test)> make;
  int signal;
  bool sound_returns;  // the next call is heard on the server started again
};

class SoundServerLoss : public testing::TestWithParam<loss_case> {};

TEST_P(SoundServerLoss, TheCallGoesOnTheHangUpReturnsAndTheProcessEndsCleanly) {
  const loss_case& c = GetParam();
  if (!sound_servers::on_path(c.program))
    GTEST_SKIP() << c.program << " is not installed: scripts/bootstrap installs it";
  const pid_t child = test_users::start_as(test_users::other_user(kLossUser), [&] {
    int outcome = kAllWell;
    {  // std::exit ends no scope: the server's end removes its folder
      auto server = c.make(c.name);
      sound_servers::set_environment(server->env());
      outcome = lose_the_server(*server, c.signal, c.sound_returns);
    }
    // Through the process's exit, where the sound library's end once aborted it.
    std::exit(outcome);
    return 0;
  }, 120);
  const int status = test_users::finish(child);
  EXPECT_EQ(status, kAllWell) << describe(status);
}

INSTANTIATE_TEST_SUITE_P(
    servers, SoundServerLoss,
    testing::Values(loss_case{"jack_killed", "jackd", [](const std::string& test) { return std::make_unique<sound_servers::jack_server>("orvantel_" + test); }, SIGKILL, true},
                    loss_case{"jack_stopped", "jackd", [](const std::string& test) { return std::make_unique<sound_servers::jack_server>("orvantel_" + test); }, SIGTERM, true},
                    loss_case{"pulse_killed", "pulseaudio", [](const std::string&) { return std::make_unique<sound_servers::pulse_server>(); }, SIGKILL, true}),
    [](const testing::TestParamInfo<loss_case>& info) { return std::string(info.param.name); });

}  // namespace
