// The call's frame clock across the handovers to a sound card: the engine opens its card at `Init`,
// slowly, and again when the recording device is chosen, as the service does. Cards with the periods
// servers offer deliver a period at a time. RTP leaves every 20 ms with timestamps that keep real
// time: never ahead of it by more than a packet (no span sent twice, no burst of a card's ring), never
// behind it (no span lost), and the card's microphone reaches the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/voe_base.h"
#include "standins/voice_engine/voe_codec.h"
#include "standins/voice_engine/voe_hardware.h"
#include "standins/voice_engine/voe_network.h"

namespace {

namespace voe = webrtc::voe;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr auto kOpening = 150ms;        // a card's open takes this
constexpr auto kChoiceAt = 500ms;       // the device chosen in the call: the card opens again
constexpr auto kCallLength = 1500ms;
constexpr auto kOneFrame = 20ms;        // a packet's worth
constexpr auto kBusyMachine = 15ms;     // a thread woken late on a loaded machine
// The call's pace is read from the earliest of this many packets at each end of the call (before the
// device is chosen, and after): a loaded machine may stall a few, not all of them.
constexpr long kPaceWindow = 20;
constexpr uint8_t kAlawSilence = 0xd5;

struct card_kind {
  int rate;
  int period;
};

// Delivers a tone a period at a time, at the engine's rate, and takes its playout likewise.
class period_card final : public voe::device_backend {
 public:
  explicit period_card(card_kind kind) : kind(kind) {}
  ~period_card() override { stop(); }

  std::vector<std::string> capture_names() override { return {"Period microphone"}; }
  std::vector<std::string> playout_names() override { return {"Period speaker"}; }
  int echo_delay_ms() const override { return 0; }
  void connect(std::shared_ptr<voe::card_link> to) override { link = std::move(to); }

  bool start(const std::string&, const std::string&) override {
    std::this_thread::sleep_for(kOpening);
    running = true;
    worker = std::thread([this] { run(); });
    return true;
  }
  void stop() override {
    running = false;
    if (worker.joinable()) worker.join();
  }

 private:
  void run() {
    const auto period = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(
        static_cast<double>(kind.period) / kind.rate));
    const double per_period = static_cast<double>(kind.period) * voe::kSampleRate / kind.rate;
    double owed = 0;
    std::vector<int16_t> block;
    for (auto next = steady::now() + period; running; next += period) {
      std::this_thread::sleep_until(next);
      block.clear();
      for (owed += per_period; owed >= 1; owed -= 1)
        block.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * static_cast<double>(n++) / voe::kSampleRate)));
      link->captured(block.data(), block.size());
      int16_t frame[voe::kFrameSamples];
      while (link->playout_ready() >= voe::kFrameSamples) link->take_playout(frame, voe::kFrameSamples);
    }
  }

  const card_kind kind;
  std::shared_ptr<voe::card_link> link;
  std::atomic<bool> running{false};
  std::thread worker;
  long n = 0;
};

struct sent_packet {
  steady::time_point at;
  uint32_t timestamp;
  bool heard;  // carries more than silence
};

struct recording_transport : webrtc::Transport {
  std::mutex lock;
  std::vector<sent_packet> packets;
  int SendPacket(int, const void* data, size_t len) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t timestamp = static_cast<uint32_t>(bytes[4]) << 24 | static_cast<uint32_t>(bytes[5]) << 16 |
                               static_cast<uint32_t>(bytes[6]) << 8 | bytes[7];
    const bool heard = std::any_of(bytes + 12, bytes + len, [](uint8_t b) { return (b & 0x7f) != (kAlawSilence & 0x7f); });
    std::lock_guard<std::mutex> hold(lock);
    packets.push_back({steady::now(), timestamp, heard});
    return static_cast<int>(len);
  }
  int SendRTCPPacket(int, const void*, size_t) override { return 0; }
};

std::vector<sent_packet> call_on(card_kind kind) {
  voe::choose_audio_device(voe::device_choice::virtual_device);
  voe::audio_hub::instance().use_card_factory(
      [kind](std::function<void()>) { return std::make_unique<period_card>(kind); });
  voe::choose_audio_device(voe::device_choice::sound_card);
  // Listed before the call, as the service lists at its login: a listing starts the sound library,
  // which takes seconds on a loaded machine.
  voe::audio_hub::instance().capture_names();
  auto* engine = webrtc::VoiceEngine::Create();
  auto* base = webrtc::VoEBase::GetInterface(engine);
  auto* codec = webrtc::VoECodec::GetInterface(engine);
  auto* hardware = webrtc::VoEHardware::GetInterface(engine);
  auto* network = webrtc::VoENetwork::GetInterface(engine);
  recording_transport transport;

  const auto answer = steady::now();
  EXPECT_EQ(0, base->Init());
  const int channel = base->CreateChannel();
  webrtc::CodecInst c{};
  EXPECT_EQ(0, codec->GetCodec(webrtc::kCodecEntryPcma, c));
  EXPECT_EQ(0, codec->SetSendCodec(channel, c));
  EXPECT_EQ(0, network->RegisterExternalTransport(channel, transport));
  EXPECT_EQ(0, base->StartPlayout(channel));
  EXPECT_EQ(0, base->StartSend(channel));
  std::this_thread::sleep_until(answer + kChoiceAt);
  EXPECT_EQ(0, hardware->SetRecordingDevice(0));
  std::this_thread::sleep_until(answer + kCallLength);

  EXPECT_EQ(0, network->DeRegisterExternalTransport(channel));
  EXPECT_EQ(0, base->Terminate());
  for (int left : {base->Release(), codec->Release(), hardware->Release(), network->Release()}) EXPECT_EQ(left, 0);
  EXPECT_TRUE(webrtc::VoiceEngine::Delete(engine));
  voe::choose_audio_device(voe::device_choice::virtual_device);
  voe::audio_hub::instance().use_card_factory(nullptr);
  std::lock_guard<std::mutex> hold(transport.lock);
  return transport.packets;
}

TEST(frame_clock, rtp_keeps_real_time_across_the_handovers_to_cards_of_every_period) {
  for (const card_kind kind : {card_kind{48000, 1024}, card_kind{48000, 256}, card_kind{16000, 2048}}) {
    SCOPED_TRACE(::testing::Message() << kind.rate << "/" << kind.period);
    const auto packets = call_on(kind);
    ASSERT_GE(packets.size(), 50u);
    // How late each packet left against its timestamp; the earliest of the first few is the call's
    // own pace (the first packets may themselves be late on a busy machine).
    std::vector<steady::duration> lateness;
    for (const auto& p : packets)
      lateness.push_back((p.at - packets[0].at) -
                         std::chrono::duration_cast<steady::duration>(
                             std::chrono::duration<double>(static_cast<double>(p.timestamp - packets[0].timestamp) /
                                                           voe::kSampleRate)));
    const auto pace = *std::min_element(lateness.begin(), lateness.begin() + kPaceWindow);
    const auto earliest = *std::min_element(lateness.begin(), lateness.end());
    const auto last_pace = *std::min_element(lateness.end() - kPaceWindow, lateness.end());
    EXPECT_GE(earliest - pace, -(kOneFrame + kBusyMachine)) << "a span of time was sent ahead of real time";
    EXPECT_LE(last_pace - pace, kOneFrame + kBusyMachine) << "the call's timestamps fell behind real time";
    EXPECT_TRUE(std::any_of(packets.end() - 10, packets.end(), [](const sent_packet& p) { return p.heard; }))
        << "the card's microphone did not reach the wire";
  }
}


// A listing later than its bound (a loaded machine): the devices asked for meanwhile are the virtual
// device's, so the call starts with voice; once the listing has been waited for in vain, asking again
// does not wait; the card's names come with the listing.
TEST(frame_clock, a_listing_later_than_its_bound_leaves_the_call_on_the_virtual_device) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  voe::choose_audio_device(voe::device_choice::virtual_device);
  voe::audio_hub::instance().use_card_factory([released](std::function<void()>) {
    released.wait();
    return std::make_unique<period_card>(card_kind{48000, 1024});
  });
  voe::choose_audio_device(voe::device_choice::sound_card);
  auto& hub = voe::audio_hub::instance();
  const std::vector<std::string> virtual_microphone{"Virtual microphone"};
  EXPECT_EQ(hub.capture_names(), virtual_microphone);
  EXPECT_EQ(hub.capture_names(), virtual_microphone);  // would be the card's, had it waited again
  release.set_value();
  const auto until = steady::now() + 30s;
  while (hub.capture_names() != std::vector<std::string>{"Period microphone"} && steady::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(hub.capture_names(), std::vector<std::string>{"Period microphone"});
  voe::choose_audio_device(voe::device_choice::virtual_device);
  hub.use_card_factory(nullptr);
}

}  // namespace
