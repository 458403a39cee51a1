/*
 * Checks the voice player and the MP3 conversion that makes files for it. The name test needs no
 * files; the other two work in a temporary directory of their own, so they leave each other's
 * files alone. In the playing test one player is taken through idle, playing, paused and back to
 * idle, and the order of the reads matters because each reader keeps its own position. The
 * conversion test runs ffmpeg with libmp3lame through the shell to make its source, then reads the
 * WAV header at fixed offsets.
 */
#include "service/speech/VoicePatter.h"
#include "service/speech/mp3_to_wav.h"

#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quorvex::VoicePatter;

void write_file(const std::string& path, size_t bytes, char fill = 1)
{
    // The stream is a temporary, so the file is flushed and closed when the statement ends and the
    // next line can read it. An existing file is cut to nothing first, which lets a test replace a
    // short file by a longer one.
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
}

TEST(VoicePatter, LocalNamesOnlyFromSafeEntries)
{
    // An empty local name means the entry is refused. In " 12,x.mp3.mp3 " the outer spaces go and
    // just the last ".mp3" is replaced, which gives "12,x.mp3.wav".
    const struct {
        const char* entry;
        const char* local;
    } cases[] = {
        {"7,a/b/hello.mp3", ""},  // a separator in the name
        {"7,hello.mp3", "7,hello.wav"},
        {" 12,x.mp3.mp3 ", "12,x.mp3.wav"},
        {".mp3", ""},
        {"7,hello.wav", ""},
        {"x7,hello.mp3", ""},     // the id must be a number
        {"7,..mp3", ""},
        {"7,a\\b.mp3", ""},
        {"7,a\x01.mp3", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VoicePatter::local_name(c.entry), c.local) << c.entry;
}

TEST(VoicePatter, PlaysByIdAndFeedsBothReaders)
{
    test_support::temp_dir root;
    auto player = std::make_shared<VoicePatter>(root.path(), root.path() + "/log");
    // The name begins with the digit 7 too. If the id were matched without its comma, these 100
    // bytes could be played for voice 7 and the idle check below would fail.
    write_file(root.path() + "/70,other.wav", 100);
    write_file(root.path() + "/7,short.wav", 44);
    player->PlayVoice(7);
    EXPECT_EQ(player->state(), VoicePatter::idle);  // 44 bytes: a header alone

    // Six bytes follow the 44-byte header, so reads of 4 bring 4 and then 2 from each reader.
    write_file(root.path() + "/7,short.wav", 44 + 6, 5);
    player->PlayVoice(7);
    ASSERT_EQ(player->state(), VoicePatter::playing);
    char out[4] = {};
    EXPECT_EQ(player->ReadCallAudio(out, 4), 4);
    player->PauseVoice();
    // A paused player answers -1, the same value as at the end of the data, but the position is
    // kept: two bytes are still there after ContinueVoice.
    EXPECT_EQ(player->ReadCallAudio(out, 4), -1);
    EXPECT_EQ(player->ReadLocalAudio(out, 4), -1);
    player->ContinueVoice();
    EXPECT_EQ(player->ReadCallAudio(out, 4), 2);  // resumed where it paused
    EXPECT_EQ(out[0], 5);
    // The call reader has already taken all six bytes; the local reader still starts at its own
    // beginning.
    EXPECT_EQ(player->ReadLocalAudio(out, 4), 4);
    EXPECT_EQ(player->ReadLocalAudio(out, 4), 2);
    EXPECT_EQ(player->ReadLocalAudio(out, 4), -1);  // both done
    EXPECT_EQ(player->state(), VoicePatter::idle);

    std::ifstream log(root.path() + "/log/VoicePatrer.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("VoicePatter PlayVoice 播放文件ftell异常,fileSize=44\r\n"), std::string::npos);
}

// An MP3 made by an encoder that is not ours becomes an 8 kHz mono WAV; a broken one leaves no file.
TEST(VoicePatter, Mp3ConvertsTo8kHzWav)
{
    ASSERT_TRUE(quorvex::mp3_decoder_available());
    test_support::temp_dir root;
    const std::string mp3 = root.path() + "/tone.mp3";
    // The tone is 44.1 kHz stereo, so the conversion has to change the rate and join the channels,
    // not just decode.
    const std::string command = "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                                "-ac 2 -codec:a libmp3lame -b:a 64k -y '" + mp3 + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string wav = root.path() + "/1,tone.wav";
    ASSERT_TRUE(quorvex::lame_Mp3_to_Wav(mp3, wav));
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    // WAV numbers are little-endian. Each byte passes through uint8_t because a plain char may be
    // signed and would spread its sign over the higher bytes. 8000 is stored as 40 1f 00 00 in
    // hex.
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                     static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint8_t>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(u32(24), 8000u);
    EXPECT_EQ(bytes[22], 1);  // mono
    // About a second of samples (the decoder adds its delay).
    EXPECT_NEAR(static_cast<double>(bytes.size() - 44) / 2, 8000.0, 800.0);

    write_file(root.path() + "/bad.mp3", 3000, 'x');
    EXPECT_FALSE(quorvex::lame_Mp3_to_Wav(root.path() + "/bad.mp3", root.path() + "/2,bad.wav"));
    EXPECT_FALSE(std::ifstream(root.path() + "/2,bad.wav").good());
}

}  // namespace
