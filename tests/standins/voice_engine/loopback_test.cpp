// Two engines joined by a loopback transport: what one captures, the other plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine_fixture.h"
#include "standins/voice_engine/wav_file.h"

namespace voe_test {
namespace {

using webrtc::voe::virtual_audio_device;

// One one-way call: the sender's packets go through link into the receiver's channel. Members are
// built in the order declared, so both engines exist before their channels, and the receiving
// channel before the link that is given it; reordering them would use members not yet built.
struct call {
  test_engine sender, receiver;
  int send_channel = sender.base->CreateChannel();
  int receive_channel = receiver.base->CreateChannel();
  loopback link{receiver.network, receive_channel};

  // A pacsize of 0 leaves the packet length to codec_entry. The receiver is receiving and playing
  // before StartSend, so the first packet finds its channel ready.
  explicit call(int entry, int pacsize = 0) {
    EXPECT_EQ(0, sender.codec->SetSendCodec(send_channel, sender.codec_entry(entry, pacsize)));
    EXPECT_EQ(0, sender.network->RegisterExternalTransport(send_channel, link));
    EXPECT_EQ(0, receiver.base->StartReceive(receive_channel));
    EXPECT_EQ(0, receiver.base->StartPlayout(receive_channel));
    EXPECT_EQ(0, sender.base->StartSend(send_channel));
  }
  // The sender holds the link as its transport, and link is destroyed before the engines, so it
  // has to be deregistered first.
  ~call() { sender.network->DeRegisterExternalTransport(send_channel); }
};

struct wire_case {
  const char* name;
  int entry;
  // In samples at 8000 Hz, so 160 is 20 ms and 480 is 60 ms; 0 takes the codec entry's own length.
  int pacsize;
  // 12 bytes of header plus the payload: 20 ms of G.711 is 160 bytes, so 172; 20 ms of G.729 is
  // two 10-byte frames, so 32.
  size_t datagram;  // RTP header included
  int payload_type;
};

// The sizes media gateways expect of each codec and packet length.
const wire_case kWire[] = {
    {"G729 60 ms", webrtc::kCodecEntryG729, 0, 72, 18},
    {"G729 20 ms", webrtc::kCodecEntryG729, 160, 32, 18},
    {"G711 60 ms", webrtc::kCodecEntryPcma, 480, 492, 8},
    {"G711 20 ms", webrtc::kCodecEntryPcma, 160, 172, 8},
    {"iLBC 30 ms", webrtc::kCodecEntryIlbc, 0, 62, 102},
};

class wire : public ::testing::TestWithParam<wire_case> {
 protected:
  void SetUp() override { use_virtual_device(); }
};

TEST_P(wire, tone_crosses_with_the_gateway_packet_sizes) {
  const auto& c = GetParam();
  virtual_audio_device::instance().set_capture(sine(1000, 8000));
  call link(c.entry, c.pacsize);
  // Each pumped frame is 10 ms, or 80 samples, so 100 of them give the 8000 samples asserted
  // below.
  virtual_audio_device::instance().pump(100);  // one second

  auto heard = virtual_audio_device::instance().take_playout();
  ASSERT_EQ(heard.size(), 8000u);
  EXPECT_GT(tone_share(heard, 1000, 1600), 0.8) << c.name;
  // 1700 Hz is a control: broad noise or heavy distortion would show here even if the 1000 Hz
  // share passed.
  EXPECT_LT(tone_share(heard, 1700, 1600), 0.01) << c.name;

  int samples = link.sender.codec_entry(c.entry, c.pacsize).pacsize;
  // The division drops a packet not yet full: at 480 samples a second gives 16 packets, with 320
  // samples left over. It is an ASSERT because packets 0 and 1 are indexed below.
  ASSERT_EQ(link.link.sizes.size(), size_t(8000 / samples));
  for (size_t size : link.link.sizes) EXPECT_EQ(size, c.datagram) << c.name;
  const auto& first = link.link.packets[0];
  const auto& second = link.link.packets[1];
  // RTP version 2 with no padding, extension or contributing sources, which makes the header
  // exactly 12 bytes.
  EXPECT_EQ(first[0], 0x80);
  // The mask drops the marker bit, which shares this byte with the payload type.
  EXPECT_EQ(first[1] & 0x7F, c.payload_type);
  // The cast to 16 bits keeps the difference right when the sequence number wraps: 65535 followed
  // by 0 still gives 1.
  EXPECT_EQ(uint16_t((second[2] << 8 | second[3]) - (first[2] << 8 | first[3])), 1);
  // The timestamp is big-endian in bytes 4 to 7. The top byte is widened to unsigned first, so
  // that shifting it by 24 cannot run into an int's sign bit.
  uint32_t ts1 = uint32_t(first[4]) << 24 | first[5] << 16 | first[6] << 8 | first[7];
  uint32_t ts2 = uint32_t(second[4]) << 24 | second[5] << 16 | second[6] << 8 | second[7];
  // The timestamp counts samples, so it advances by one packet's worth, 160 for 20 ms; unsigned
  // subtraction survives a wrap.
  EXPECT_EQ(ts2 - ts1, uint32_t(samples));
  EXPECT_EQ(link.link.sender_channel, link.send_channel);
}

INSTANTIATE_TEST_SUITE_P(codecs, wire, ::testing::ValuesIn(kWire));

// A key and the two tones in Hz that make it up. Events 0 to 9 are the digits, 10 is star and 11
// is hash, so 11 expects 941 with 1477.
struct dtmf_case {
  int entry;
  int event;
  double low, high;
};

class dtmf : public ::testing::TestWithParam<dtmf_case> {
 protected:
  void SetUp() override { use_virtual_device(); }
};

TEST_P(dtmf, in_band_key_is_heard_for_its_length) {
  const auto& c = GetParam();
  call link(c.entry);
  auto& device = virtual_audio_device::instance();
  // A 100 ms lead before the key: the 10 * 80 in the middle's offset below must change with it.
  device.pump(10);
  ASSERT_EQ(0, link.sender.dtmf->SendTelephoneEvent(link.send_channel, c.event, false, 240, 5));
  device.pump(60);
  auto heard = device.take_playout();

  // Tone in the 100 ms around the middle of the key, silence well after it.
  size_t middle = 10 * 80 + 120 * 8;
  // The key nominally spans samples 800 to 2720 and this window 1760 to 2160, so it stays inside
  // the key even if the path delays it by up to 120 ms. Two equal tones share the energy, about
  // half each, hence a bound of 0.35.
  EXPECT_GT(tone_share(heard.data() + middle, 400, c.low), 0.35);
  EXPECT_GT(tone_share(heard.data() + middle, 400, c.high), 0.35);
  // 70 frames make 5600 samples, so the last 800 begin 260 ms after the key's nominal end.
  EXPECT_LT(rms(heard.data() + heard.size() - 800, 800), 50);
  // 5 dB below full scale at the peak: each tone's amplitude, and so the pair's RMS, is near 9200.
  EXPECT_NEAR(rms(heard.data() + middle, 400), 9200, 2000);
}

INSTANTIATE_TEST_SUITE_P(keys, dtmf,
                         ::testing::Values(dtmf_case{webrtc::kCodecEntryPcma, 1, 697, 1209},
                                           dtmf_case{webrtc::kCodecEntryPcma, 11, 941, 1477},
                                           dtmf_case{webrtc::kCodecEntryG729, 0, 941, 1336},
                                           dtmf_case{webrtc::kCodecEntryG729, 10, 941, 1209},
                                           dtmf_case{webrtc::kCodecEntryIlbc, 5, 770, 1336}));

}  // namespace
}  // namespace voe_test

namespace voe_test {
namespace {

class new_far_end : public ::testing::Test {
 protected:
  void SetUp() override { use_virtual_device(); }
};

// A transferred call: another party starts sending to the same channel with its own numbering.
TEST_F(new_far_end, audio_and_figures_follow_the_new_sender) {
  auto& device = virtual_audio_device::instance();
  device.set_capture(sine(1000, 8000));
  auto first = std::make_unique<call>(webrtc::kCodecEntryG729);
  device.pump(100);
  webrtc::CallStatistics stats{};
  ASSERT_EQ(0, first->receiver.rtp_rtcp->GetRTCPStatistics(first->receive_channel, stats));
  EXPECT_GT(tone_share(device.take_playout(), 1000, 1600), 0.8);

  test_engine second;
  int channel = second.base->CreateChannel();
  // The second sender is tied to the channel the first call already uses, and the receiver is not
  // restarted or told of the change.
  loopback link(first->receiver.network, first->receive_channel);
  ASSERT_EQ(0, second.codec->SetSendCodec(channel, second.codec_entry(webrtc::kCodecEntryPcma, 160)));
  ASSERT_EQ(0, second.network->RegisterExternalTransport(channel, link));
  // The first sender stops before the second starts, so the channel never has both streams at
  // once.
  ASSERT_EQ(0, first->sender.base->StopSend(first->send_channel));
  // A different pitch tells the new party's audio from anything left of the first one's.
  device.set_capture(sine(600, 8000));
  ASSERT_EQ(0, second.base->StartSend(channel));
  device.pump(100);

  EXPECT_GT(tone_share(device.take_playout(), 600, 4000), 0.8);
  ASSERT_EQ(0, first->receiver.rtp_rtcp->GetRTCPStatistics(first->receive_channel, stats));
  // The jump between the two senders' unrelated sequence numbers must not be counted as lost
  // packets.
  EXPECT_EQ(stats.cumulativeLost, 0u);
  EXPECT_EQ(stats.fractionLost, 0);
  second.network->DeRegisterExternalTransport(channel);
}

}  // namespace
}  // namespace voe_test

namespace voe_test {
namespace {

// Puts a tone of its own in place of what a channel sends.
struct tone_source : webrtc::VoEMediaProcess {
  // Must be set before the object is registered, as calling an empty std::function throws. It
  // overwrites the block in place.
  std::function<void(int16_t*, int)> tone;
  void Process(int, webrtc::ProcessingTypes, int16_t audio[], int length, int, bool) override { tone(audio, length); }
};

// Keeps what the engine's microphone point sees.
struct microphone_probe : webrtc::VoEMediaProcess {
  std::vector<int16_t> samples;
  void Process(int, webrtc::ProcessingTypes, int16_t audio[], int length, int, bool) override {
    samples.insert(samples.end(), audio, audio + length);
  }
};

class two_calls : public ::testing::Test {
 protected:
  void SetUp() override { use_virtual_device(); }
};

TEST_F(two_calls, share_the_device_capture_goes_to_both_and_playout_is_mixed) {
  auto& device = virtual_audio_device::instance();
  device.set_capture(sine(1000, 6000));
  call first(webrtc::kCodecEntryPcma), second(webrtc::kCodecEntryPcma);
  tone_source other;
  other.tone = sine(600, 6000);
  microphone_probe microphone;
  // Both calls capture the same microphone, so the second one's outgoing audio is replaced by 600
  // Hz; each call can then be recognised in the mix.
  ASSERT_EQ(0, second.sender.external_media->RegisterExternalMediaProcessing(second.send_channel,
                                                                             webrtc::kRecordingPerChannel, other));
  ASSERT_EQ(0, second.sender.external_media->RegisterExternalMediaProcessing(
                   second.send_channel, webrtc::kRecordingPreprocessing, microphone));
  device.pump(50);

  auto heard = device.take_playout();
  EXPECT_GT(tone_share(heard, 1000, 800), 0.3);
  EXPECT_GT(tone_share(heard, 600, 800), 0.3);
  // The microphone reached the second engine too.
  ASSERT_EQ(microphone.samples.size(), 50u * 80);
  // The probe sees the microphone's 1000 Hz and not the 600 Hz, since the replacement is made at
  // the later, per-channel point.
  EXPECT_GT(tone_share(microphone.samples, 1000), 0.95);
  // Both processors are declared after the calls and so destroyed before them; the engine must let
  // go of them first.
  for (auto type : {webrtc::kRecordingPerChannel, webrtc::kRecordingPreprocessing})
    second.sender.external_media->DeRegisterExternalMediaProcessing(second.send_channel, type);
}

}  // namespace
}  // namespace voe_test

namespace voe_test {
namespace {

class speaker_file : public ::testing::Test {
 protected:
  void SetUp() override { use_virtual_device(); }
  void TearDown() override { use_virtual_device(); }
  std::string path = ::testing::TempDir() + "voe_speaker.wav";

  // A read error fails the test but does not stop it: the caller still gets whatever samples came
  // back.
  std::vector<int16_t> in_file() {
    std::string error;
    auto samples = webrtc::voe::read_wav_8k_mono(path, error);
    EXPECT_EQ(error, "");
    return samples;
  }
};

// The file holds exactly what the speaker played, readable while it grows, and stops at its cap; a
// closed file's header gives the data's true length.
TEST_F(speaker_file, records_the_playout_up_to_its_cap) {
  auto& device = virtual_audio_device::instance();
  ASSERT_TRUE(device.set_speaker_file(path, 1));
  device.set_capture(sine(1000, 8000));
  call link(webrtc::kCodecEntryPcma, 160);
  device.pump(50);

  const auto played = device.take_playout();
  const auto growing = in_file();
  EXPECT_EQ(growing, played);
  EXPECT_GT(tone_share(growing, 1000, 800), 0.8);

  // This brings the total to 12000 samples, past the cap of one second, or 8000.
  device.pump(100);
  const auto played_on = device.take_playout();
  const auto full = in_file();
  ASSERT_EQ(full.size(), size_t(webrtc::voe::kSampleRate));
  EXPECT_TRUE(std::equal(played.begin(), played.end(), full.begin()));
  // take_playout gives only what was played since the last take, so the file's second 4000 samples
  // must match the start of played_on, with no gap at the join.
  EXPECT_TRUE(std::equal(full.begin() + long(played.size()), full.end(), played_on.begin()));

  ASSERT_TRUE(device.set_speaker_file(""));
  // Frames played from here on must leave the file as it was, which the comparison with full
  // checks.
  device.pump(10);
  webrtc::voe::wav_sound closed;
  std::string error;
  ASSERT_TRUE(webrtc::voe::read_wav(path, closed, error)) << error;
  EXPECT_EQ(closed.samples, full);
  std::ifstream header(path, std::ios::binary);
  uint8_t size[4] = {};
  // In a plain 44-byte WAV header the data chunk's size is at offset 40, little-endian; 8000
  // samples of 2 bytes make 16000.
  header.seekg(40);
  header.read(reinterpret_cast<char*>(size), 4);
  EXPECT_EQ(uint32_t(size[0] | size[1] << 8 | size[2] << 16 | uint32_t(size[3]) << 24), 2u * webrtc::voe::kSampleRate);
}

TEST_F(speaker_file, a_file_that_cannot_be_made_is_refused) {
  EXPECT_FALSE(virtual_audio_device::instance().set_speaker_file(::testing::TempDir() + "no_such_folder/speaker.wav"));
}

}  // namespace
}  // namespace voe_test
