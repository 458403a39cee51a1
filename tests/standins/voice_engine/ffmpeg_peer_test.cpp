// Our G.711, G.729 and iLBC against an implementation no one here wrote: the ffmpeg program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine_fixture.h"

namespace voe_test {
namespace {

using webrtc::voe::virtual_audio_device;

constexpr size_t kRtpHeader = 12;

// The shell's command -v exits with 0 only when it finds the program, and its output is discarded.
bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "voe_ffmpeg_" + name; }

// True only when ffmpeg exits with 0. The -y flag overwrites files left by an earlier run, which
// would otherwise make ffmpeg ask or refuse.
bool ffmpeg(const std::string& arguments) {
  return std::system(("ffmpeg -hide_banner -loglevel error -y " + arguments).c_str()) == 0;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins byte pairs with the low byte first, as s16le stores them: 0x34 0x12 becomes 0x1234. An odd
// last byte is dropped by the division.
std::vector<int16_t> read_s16(const std::string& path) {
  auto bytes = read_bytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

// Signal to noise of a decoded signal against the tone it should be, in dB.
double snr_db(const std::vector<int16_t>& decoded, double frequency, double amplitude, size_t skip) {
  double signal = 0, noise = 0;
  for (size_t i = skip; i < decoded.size(); ++i) {
    // The reference tone starts at phase zero on sample 0 and uses the absolute index even after a
    // skip. The decoded signal must therefore line up with it exactly: at 1000 Hz and 8000 samples
    // a second, one sample of delay is already 45 degrees of phase and ruins the result.
    double expected = amplitude * std::sin(2 * M_PI * frequency * double(i) / webrtc::voe::kSampleRate);
    signal += expected * expected;
    noise += (decoded[i] - expected) * (decoded[i] - expected);
  }
  // The floor of 1.0 keeps a perfect match from dividing by zero.
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// The payloads one engine sends while capturing a tone, as one raw codec stream.
std::vector<uint8_t> encoded_tone(int entry, int seconds) {
  virtual_audio_device::instance().set_capture(sine(1000, 8000));
  test_engine sender, sink;
  int channel = sender.base->CreateChannel();
  loopback link(sink.network, sink.base->CreateChannel());
  EXPECT_EQ(0, sender.codec->SetSendCodec(channel, sender.codec_entry(entry)));
  EXPECT_EQ(0, sender.network->RegisterExternalTransport(channel, link));
  EXPECT_EQ(0, sender.base->StartSend(channel));
  // One tick is 10 ms, so 100 ticks make a second: 3 seconds pump 300 ticks.
  virtual_audio_device::instance().pump(100 * seconds);
  // The link is declared after the engines and so is destroyed before them; the sender must let go
  // of it first.
  sender.network->DeRegisterExternalTransport(channel);

  std::vector<uint8_t> stream;
  // Drops the fixed 12-byte RTP header from each packet. This holds only for packets without
  // contributing sources or header extensions; the exact stream sizes checked by the tests would
  // show extra bytes.
  for (const auto& packet : link.packets) stream.insert(stream.end(), packet.begin() + kRtpHeader, packet.end());
  return stream;
}

class ffmpeg_peer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp and the test body doesn't run, so the device is left untouched.
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    use_virtual_device();
  }
};

TEST_F(ffmpeg_peer, decodes_our_g729) {
  auto stream = encoded_tone(webrtc::kCodecEntryG729, 3);
  ASSERT_EQ(stream.size(), 3 * 1000u);  // 8 kbit/s
  std::ofstream(temp_path("out.g729"), std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                                 static_cast<std::streamsize>(stream.size()));
  ASSERT_TRUE(ffmpeg("-f g729 -i " + temp_path("out.g729") + " -f s16le -ac 1 -ar 8000 " + temp_path("g729.raw")));
  auto decoded = read_s16(temp_path("g729.raw"));
  ASSERT_EQ(decoded.size(), 3 * 8000u);
  EXPECT_GT(tone_share(decoded, 1000, 1600), 0.9);
  // A sine of amplitude 8000 has an RMS of 8000 / 1.414, about 5657, so levels from 3657 to 7657
  // pass. The first 1600 samples, 200 ms, are left out while the codec settles. G.729 doesn't keep
  // the waveform closely, so tone and level are compared rather than single samples.
  EXPECT_NEAR(rms(decoded.data() + 1600, decoded.size() - 1600), 8000 / std::sqrt(2.0), 2000);
}

// The storage format of iLBC streams: a header naming the mode, then the frames back to back.
TEST_F(ffmpeg_peer, decodes_our_ilbc) {
  auto stream = encoded_tone(webrtc::kCodecEntryIlbc, 3);
  ASSERT_EQ(stream.size(), 100 * 50u);  // 100 frames of 30 ms
  // The header's mode must match the 30 ms frames in the stream, because the frames themselves
  // carry no length.
  std::string file = "#!iLBC30\n";
  file.append(stream.begin(), stream.end());
  std::ofstream(temp_path("out.lbc"), std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  ASSERT_TRUE(ffmpeg("-f ilbc -i " + temp_path("out.lbc") + " -f s16le -ac 1 -ar 8000 " + temp_path("ilbc.raw")));
  auto decoded = read_s16(temp_path("ilbc.raw"));
  ASSERT_EQ(decoded.size(), 100 * 240u);
  EXPECT_GT(tone_share(decoded, 1000, 1600), 0.9);
  EXPECT_NEAR(rms(decoded.data() + 1600, decoded.size() - 1600), 8000 / std::sqrt(2.0), 1500);
  // Unlike the tone share, this also checks phase: 10 dB means the error holds less than a tenth
  // of the tone's energy.
  EXPECT_GT(snr_db(decoded, 1000, 8000, 1600), 10);
}

TEST_F(ffmpeg_peer, decodes_our_alaw_sample_for_sample) {
  auto stream = encoded_tone(webrtc::kCodecEntryPcma, 1);
  // A-law takes one byte per sample, so one second at 8000 samples gives 8000 bytes.
  ASSERT_EQ(stream.size(), 8000u);
  std::ofstream(temp_path("out.alaw"), std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                                 static_cast<std::streamsize>(stream.size()));
  ASSERT_TRUE(ffmpeg("-f alaw -ar 8000 -ac 1 -i " + temp_path("out.alaw") + " -f s16le " + temp_path("alaw.raw")));
  auto decoded = read_s16(temp_path("alaw.raw"));
  ASSERT_EQ(decoded.size(), 8000u);
  // Nothing is skipped, since A-law codes each sample by itself and has no state to settle. 30 dB
  // leaves the error at most a thousandth of the tone's energy.
  EXPECT_GT(snr_db(decoded, 1000, 8000, 0), 30);
}

TEST_F(ffmpeg_peer, we_play_alaw_that_ffmpeg_encoded) {
  ASSERT_TRUE(ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=8000:duration=1 -f alaw " + temp_path("in.alaw")));
  // The reference is ffmpeg's decoding of the same A-law bytes, not the original sine, so
  // quantisation loss is in both signals and an exact match can be asked for.
  ASSERT_TRUE(ffmpeg("-f alaw -ar 8000 -ac 1 -i " + temp_path("in.alaw") + " -f s16le " + temp_path("in.raw")));
  auto alaw = read_bytes(temp_path("in.alaw"));
  auto reference = read_s16(temp_path("in.raw"));
  ASSERT_EQ(alaw.size(), 8000u);

  test_engine receiver;
  int channel = receiver.base->CreateChannel();
  ASSERT_EQ(0, receiver.base->StartReceive(channel));
  ASSERT_EQ(0, receiver.base->StartPlayout(channel));
  // 20 ms packets, as a gateway sends them, one every two ticks.
  for (size_t at = 0, number = 0; at < alaw.size(); at += 160, ++number) {
    // 0x80 is RTP version 2 with no padding, extension or contributing sources, and 8 is the
    // static payload type for PCMA. The remaining bytes start at zero, SSRC included. 8000 bytes
    // make 50 packets, so the sequence number stays within its low byte.
    uint8_t packet[kRtpHeader + 160] = {0x80, 8, 0, uint8_t(number)};
    uint32_t timestamp = static_cast<uint32_t>(at);
    // Writes the timestamp high byte first, in network order: the second packet's 160 becomes 0,
    // 0, 0, 160. It counts samples, which for A-law equals the byte offset.
    for (int i = 0; i < 4; ++i) packet[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
    // Always has 160 bytes to copy, because the size checked above, 8000, is a multiple of 160.
    std::copy_n(alaw.begin() + static_cast<long>(at), 160, packet + kRtpHeader);
    ASSERT_EQ(0, receiver.network->ReceivedRTPPacket(channel, packet, sizeof packet));
    virtual_audio_device::instance().pump(2);
  }
  auto heard = virtual_audio_device::instance().take_playout();
  // 50 packets times two ticks of 80 samples. The comparison below starts at sample 0, so playout
  // may add no leading silence.
  ASSERT_EQ(heard.size(), 8000u);
  // Our decoding matches ffmpeg's sample for sample.
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), reference.begin()));
}

}  // namespace
}  // namespace voe_test
