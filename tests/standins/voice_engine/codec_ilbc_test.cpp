// The engine's iLBC codec: 30 ms frames, and a refused frame played as concealment.

#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.h"
#include "standins/voice_engine/codec_table.h"

namespace voe_test {
namespace {

using namespace webrtc::voe;

// Both decoders first take the same ten frames, so their states match. From then on one is handed
// frames it must refuse while the other is told outright to conceal, and their sound must agree
// sample for sample three times running.
TEST(ilbc_codec, refused_frames_are_concealed_as_a_lost_frame_would_be) {
  webrtc::CodecInst entry{};
  ASSERT_TRUE(codec_entry(webrtc::kCodecEntryIlbc, entry));
  auto encoder = make_encoder(entry);
  auto refusing = make_decoder(kPayloadIlbc), losing = make_decoder(kPayloadIlbc);
  ASSERT_TRUE(encoder && refusing && losing);
  ASSERT_EQ(encoder->frame_samples(), 240);
  ASSERT_EQ(encoder->frame_bytes(), 50);
  ASSERT_EQ(refusing->frame_bytes(), 50);

  auto tone = sine(600, 8000);
  // The 0x1234 fill differs from the zeros in concealed, so a refusal that left its output
  // untouched would show.
  std::vector<int16_t> pcm(240), refused(240, 0x1234), concealed(240);
  std::vector<uint8_t> frame(50);
  for (int i = 0; i < 10; ++i) {
    tone(pcm.data(), 240);
    encoder->encode(pcm.data(), frame.data());
    ASSERT_TRUE(refusing->decode(frame.data(), frame.size(), pcm.data()));
    ASSERT_TRUE(losing->decode(frame.data(), frame.size(), pcm.data()));
  }
  // One byte short of a frame, the size of a 20 ms iLBC frame, and nothing at all.
  for (size_t length : {size_t(49), size_t(38), size_t(0)}) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(refusing->decode(frame.data(), length, refused.data()));
    losing->conceal(concealed.data());
    EXPECT_EQ(refused, concealed);
  }
  EXPECT_GT(rms(concealed.data(), concealed.size()), 1000);  // the tone goes on, fading
}

}  // namespace
}  // namespace voe_test
