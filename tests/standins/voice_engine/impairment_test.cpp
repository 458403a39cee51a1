// Loss, reordering and duplication between two engines: the receiver plays frames in order,
// fills gaps with concealment, and counts the loss that was injected.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "engine_fixture.h"
#include "standins/voice_engine/g711.h"

namespace voe_test {
namespace {

using webrtc::voe::kFrameSamples;
using webrtc::voe::virtual_audio_device;

// Each 10 ms frame is a constant level naming its number modulo 8. A-law carries a constant
// exactly, as the level's code word; concealment (a halved copy) matches no level.
constexpr int kLevels = 8;
int16_t level_of(int frame) { return static_cast<int16_t>(2000 * (frame % kLevels) + 1000); }

// -1 for a frame that is not one of the levels.
int frame_number(const int16_t* frame) {
  if (!std::all_of(frame, frame + kFrameSamples, [&](int16_t s) { return s == frame[0]; })) return -1;
  for (int k = 0; k < kLevels; ++k)
    if (frame[0] == webrtc::voe::alaw_decode(webrtc::voe::alaw_encode(level_of(k)))) return k;
  return -1;
}

// A seeded shim: drops, duplicates, or holds a packet back behind the next one.
struct impairment {
  std::mt19937 random;
  double drop, duplicate, reorder;
  int dropped = 0;
  std::deque<std::vector<uint8_t>> held;

  void operator()(std::vector<uint8_t> packet, const loopback::deliver_fn& deliver) {
    std::uniform_real_distribution<double> chance(0, 1);
    double roll = chance(random);
    if (roll < drop) {
      ++dropped;
    } else if (roll < drop + reorder && held.empty()) {
      held.push_back(std::move(packet));
      return;
    } else {
      deliver(packet);
      if (roll < drop + reorder + duplicate) deliver(packet);
    }
    while (!held.empty()) {
      deliver(held.front());
      held.pop_front();
    }
  }
};

struct impairment_case {
  const char* name;
  int pacsize;
  double drop, duplicate, reorder;
};

class impaired : public ::testing::TestWithParam<impairment_case> {
 protected:
  void SetUp() override { use_virtual_device(); }
};

TEST_P(impaired, order_is_kept_gaps_are_concealed_and_loss_is_counted) {
  const auto& c = GetParam();
  auto frame = std::make_shared<int>(0);
  virtual_audio_device::instance().set_capture([frame](int16_t* out, int samples) {
    std::fill_n(out, samples, level_of((*frame)++));
  });

  test_engine sender, receiver;
  int out = sender.base->CreateChannel();
  int in = receiver.base->CreateChannel();
  loopback link(receiver.network, in);
  impairment shim{std::mt19937(7), c.drop, c.duplicate, c.reorder, 0, {}};
  link.impair = std::ref(shim);
  ASSERT_EQ(0, sender.codec->SetSendCodec(out, sender.codec_entry(webrtc::kCodecEntryPcma, c.pacsize)));
  ASSERT_EQ(0, sender.network->RegisterExternalTransport(out, link));
  ASSERT_EQ(0, receiver.base->StartReceive(in));
  ASSERT_EQ(0, receiver.base->StartPlayout(in));
  ASSERT_EQ(0, sender.base->StartSend(out));

  constexpr int kFrames = 1000;
  virtual_audio_device::instance().pump(kFrames);
  auto heard = virtual_audio_device::instance().take_playout();

  // Between two frames heard, the stream moves forward by one frame plus at most the frames
  // concealed in between (the buffer may also conceal to grow its delay): never back, never twice.
  int last = -1, gap = 0, concealed = 0, played = 0;
  for (size_t at = 0; at + kFrameSamples <= heard.size(); at += kFrameSamples) {
    int number = frame_number(heard.data() + at);
    if (number < 0) {
      if (last >= 0) ++concealed, ++gap;
      continue;
    }
    if (last >= 0) {
      int step = (number - last + kLevels) % kLevels;
      EXPECT_TRUE(step >= 1 && step <= gap + 1) << c.name << ": frame " << at / kFrameSamples << " steps " << step
                                                << " after " << gap << " concealed";
    }
    ++played;
    last = number;
    gap = 0;
  }
  int frames_per_packet = c.pacsize / kFrameSamples;
  EXPECT_GE(concealed, shim.dropped * frames_per_packet) << c.name;
  EXPECT_GT(played, kFrames * 8 / 10) << c.name;

  webrtc::CallStatistics stats{};
  ASSERT_EQ(0, receiver.rtp_rtcp->GetRTCPStatistics(in, stats));
  EXPECT_EQ(stats.cumulativeLost, unsigned(shim.dropped)) << c.name;
  int sent = static_cast<int>(link.packets.size());
  EXPECT_NEAR(stats.fractionLost, 256.0 * shim.dropped / sent, 3) << c.name;
  sender.network->DeRegisterExternalTransport(out);
}

INSTANTIATE_TEST_SUITE_P(shims, impaired,
                         ::testing::Values(impairment_case{"loss 60 ms", 480, 0.05, 0, 0},
                                           impairment_case{"loss 20 ms", 160, 0.05, 0, 0},
                                           impairment_case{"duplicates", 160, 0, 0.1, 0},
                                           impairment_case{"reordering", 160, 0, 0, 0.1},
                                           impairment_case{"all three", 480, 0.05, 0.05, 0.05}));

}  // namespace
}  // namespace voe_test

namespace voe_test {
namespace {

class lossy_ilbc : public ::testing::Test {
 protected:
  void SetUp() override { use_virtual_device(); }
};

// A lost iLBC packet is 30 ms of concealment, which carries the tone on: no gap goes silent.
TEST_F(lossy_ilbc, concealment_keeps_a_tone_going) {
  virtual_audio_device::instance().set_capture(sine(500, 8000));
  test_engine sender, receiver;
  int out = sender.base->CreateChannel();
  int in = receiver.base->CreateChannel();
  loopback link(receiver.network, in);
  impairment shim{std::mt19937(3), 0.1, 0, 0, 0, {}};
  link.impair = std::ref(shim);
  ASSERT_EQ(0, sender.codec->SetSendCodec(out, sender.codec_entry(webrtc::kCodecEntryIlbc)));
  ASSERT_EQ(0, sender.network->RegisterExternalTransport(out, link));
  ASSERT_EQ(0, receiver.base->StartReceive(in));
  ASSERT_EQ(0, receiver.base->StartPlayout(in));
  ASSERT_EQ(0, sender.base->StartSend(out));
  virtual_audio_device::instance().pump(300);
  auto heard = virtual_audio_device::instance().take_playout();

  ASSERT_GT(shim.dropped, 5);
  const size_t start = 2400;  // past the first packets and the buffer's settling
  for (size_t at = start; at + kFrameSamples <= heard.size(); at += kFrameSamples)
    EXPECT_GT(rms(heard.data() + at, kFrameSamples), 2000) << "frame " << at / kFrameSamples;
  EXPECT_GT(tone_share(heard, 500, start), 0.8);
  sender.network->DeRegisterExternalTransport(out);
}

}  // namespace
}  // namespace voe_test
