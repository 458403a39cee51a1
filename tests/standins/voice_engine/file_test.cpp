// Files played into a call and calls recorded to files.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine_fixture.h"
#include "standins/voice_engine/wav_file.h"

namespace voe_test {
namespace {

using webrtc::voe::virtual_audio_device;

// The prefix differs from the one in the ffmpeg peer tests, so the two sets of files can share a
// temporary folder.
std::string temp_path(const std::string& name) { return ::testing::TempDir() + "voe_file_" + name; }

bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// A 16 kHz stereo tone, the kind of prompt file a site installs.
std::string prompt_file(double frequency) {
  // The whole-number frequency is part of the name, so prompts of different pitch don't overwrite
  // each other.
  std::string path = temp_path("prompt_" + std::to_string(int(frequency)) + ".wav");
  std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=" +
                        std::to_string(int(frequency)) + ":sample_rate=16000:duration=0.5 -ac 2 -c:a pcm_s16le " +
                        path;
  EXPECT_EQ(0, std::system(command.c_str()));
  return path;
}

// The device base is constructed before the members, so the virtual device is in place by the time
// the two engines start. As ordinary members, the engines are built even when SetUp then skips the
// test.
class files : public ::testing::Test, on_virtual_device {
 protected:
  void SetUp() override {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg makes the prompt files";
    ch = near.base->CreateChannel();
    far_ch = far.base->CreateChannel();
    ASSERT_EQ(0, near.codec->SetSendCodec(ch, near.codec_entry(webrtc::kCodecEntryPcma, 160)));
    ASSERT_EQ(0, near.network->RegisterExternalTransport(ch, to_far));
    ASSERT_EQ(0, far.codec->SetSendCodec(far_ch, far.codec_entry(webrtc::kCodecEntryPcma, 160)));
    ASSERT_EQ(0, far.network->RegisterExternalTransport(far_ch, to_near));
  }
  // Detaches the links while they still exist: they are declared after the engines and so are
  // destroyed first. This also runs after a skip, when both channel numbers are still -1.
  void TearDown() override {
    near.network->DeRegisterExternalTransport(ch);
    far.network->DeRegisterExternalTransport(far_ch);
  }

  test_engine near, far;
  int ch = -1, far_ch = -1;
  // Must follow the engines, whose network pointers it reads. The links are built before SetUp
  // creates any channel, so the target is given as 0, the number expected for each engine's first
  // channel.
  loopback to_far{far.network, 0}, to_near{near.network, 0};
};

TEST_F(files, prompt_reaches_the_far_end_and_the_agent) {
  std::string prompt = prompt_file(600);
  ASSERT_EQ(0, far.base->StartReceive(far_ch));
  ASSERT_EQ(0, far.base->StartPlayout(far_ch));
  ASSERT_EQ(0, near.base->StartSend(ch));
  ASSERT_EQ(0, near.base->StartPlayout(ch));
  ASSERT_EQ(0, near.file->StartPlayingFileAsMicrophone(ch, prompt.c_str(), false, true));
  ASSERT_EQ(0, near.file->StartPlayingFileLocally(ch, prompt.c_str()));
  // 40 ticks are 400 ms, which ends before the 500 ms prompt does.
  virtual_audio_device::instance().pump(40);
  // Both engines play on the one device: the far end's copy and the agent's own add up.
  auto heard = virtual_audio_device::instance().take_playout();
  EXPECT_GT(tone_share(heard, 600, 800), 0.9);
  // Leaves out the first 800 samples, 100 ms, where the far end's copy may still be on its way.
  EXPECT_GT(rms(heard.data() + 800, heard.size() - 800), 1000);

  EXPECT_EQ(0, near.file->StopPlayingFileAsMicrophone(ch));
  EXPECT_EQ(0, near.file->StopPlayingFileLocally(ch));
  virtual_audio_device::instance().pump(20);
  heard = virtual_audio_device::instance().take_playout();
  // 20 ticks give 1600 samples. The first half may still hold audio that was in flight when the
  // files stopped, so only the second half has to be quiet.
  EXPECT_LT(rms(heard.data() + 800, heard.size() - 800), 50);
}

TEST_F(files, unreadable_files_are_refused) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // engine opens the file.
  std::ofstream(temp_path("text.wav")) << "not a wave file";
  const std::string missing = temp_path("missing.wav"), text = temp_path("text.wav");
  EXPECT_EQ(-1, near.file->StartPlayingFileAsMicrophone(ch, missing.c_str()));
  EXPECT_EQ(-1, near.file->StartPlayingFileLocally(ch, text.c_str()));
  EXPECT_EQ(-1, near.file->StartPlayingFileLocally(ch, nullptr));
  std::string dir = temp_path("no_such_dir/out.wav");
  EXPECT_EQ(-1, near.file->StartRecordingPlayout(ch, dir.c_str()));
  webrtc::CodecInst alaw = near.codec_entry(webrtc::kCodecEntryPcma);
  std::string out = temp_path("alaw.wav");
  // The path is writable here, so the refusal comes from the A-law codec; the recording test below
  // passes L16 instead.
  EXPECT_EQ(-1, near.file->StartRecordingSentAudio(ch, out.c_str(), &alaw));
}

TEST_F(files, sent_and_played_audio_are_recorded_to_wav) {
  // The device is shared, so this 1000 Hz tone is the microphone of both engines. The near side's
  // sent recording must contain it, while the played one must be dominated by the far side's 500
  // Hz prompt, which shows that the two directions aren't mixed up.
  virtual_audio_device::instance().set_capture(sine(1000, 8000));
  far.base->StartSend(far_ch);
  far.file->StartPlayingFileAsMicrophone(far_ch, prompt_file(500).c_str(), true, false);
  ASSERT_EQ(0, near.base->StartSend(ch));
  ASSERT_EQ(0, near.base->StartReceive(ch));
  ASSERT_EQ(0, near.base->StartPlayout(ch));
  webrtc::CodecInst linear = near.codec_entry(webrtc::kCodecEntryL16);
  std::string sent = temp_path("local.wav"), played = temp_path("net.wav");
  ASSERT_EQ(0, near.file->StartRecordingSentAudio(ch, sent.c_str(), &linear, -1));
  ASSERT_EQ(0, near.file->StartRecordingPlayout(ch, played.c_str(), &linear, -1));
  // 50 ticks of 80 samples give the 4000 samples expected in each file.
  virtual_audio_device::instance().pump(50);
  ASSERT_EQ(0, near.file->StopRecordingSentAudio(ch));
  ASSERT_EQ(0, near.file->StopRecordingPlayout(ch));

  // ffmpeg reads what we wrote.
  for (const auto& [path, frequency] : {std::pair{sent, 1000.0}, std::pair{played, 500.0}}) {
    std::string raw = path + ".raw";
    ASSERT_EQ(0, std::system(("ffmpeg -hide_banner -loglevel error -y -i " + path + " -f s16le " + raw).c_str()));
    std::ifstream in(raw, std::ios::binary);
    // The buffer holds twice the expected length, so a recording that is too long shows up in the
    // byte count as well as one that is too short. The read then stops at the end of the file, and
    // gcount still reports what arrived.
    std::vector<int16_t> samples(8000);
    in.read(reinterpret_cast<char*>(samples.data()), 8000 * 2);
    ASSERT_EQ(in.gcount(), 4000 * 2) << path;  // half a second
    samples.resize(4000);
    EXPECT_GT(tone_share(samples, frequency, 800), 0.9) << path;
  }
}

// Uses no engine and no ffmpeg, so it runs even where the tests above are skipped.
TEST(wav_file, recording_stays_within_its_limit_and_reads_back) {
  std::string path = temp_path("limited.wav");
  webrtc::voe::wav_writer writer;
  ASSERT_TRUE(writer.open(path, 1000));
  std::vector<int16_t> frame(80, 77);
  // Offers 20 frames of 160 bytes, 3200 in all, against a limit of 1000. Six frames take 960 bytes
  // and a seventh would reach 1120, so it is left out whole rather than cut. The limit counts
  // audio only: with a usual 44-byte WAV header included, six frames would come to 1004 and not
  // fit.
  for (int i = 0; i < 20; ++i) writer.write(frame.data(), 80);
  writer.close();
  std::string error;
  auto back = webrtc::voe::read_wav_8k_mono(path, error);
  EXPECT_EQ(back.size(), 6 * 80u);  // whole frames up to 1000 bytes
  EXPECT_EQ(back[0], 77);
}

}  // namespace
}  // namespace voe_test
