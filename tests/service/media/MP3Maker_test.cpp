/*
 * Checks two ways in which recordings leave the disk: conversion of a WAV to MP3, and removal of
 * the oldest files once a folder holds too much. Conversion is judged by an outside decoder and by
 * whether the WAV survives each kind of failure. Cleanup runs on sparse files with set ages, so
 * hundreds of MiB are counted without being written. Each test works in its own temporary folder.
 */
#include "service/media/MP3Maker.h"

#include "platform/test_support.h"
#include "service/media/record_cleanup.h"
#include "support/goertzel.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>

using namespace quorvex;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 8000;

std::vector<int16_t> tone(double hz, double seconds)
{
    std::vector<int16_t> s(static_cast<size_t>(kRate * seconds));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / kRate));
    return s;
}

bool have_ffmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Returns the recording as 8 kHz mono 16-bit samples, or nothing when ffmpeg fails, which the
// length checks then catch. The raw bytes are copied as they are, so the host must be
// little-endian like the s16le output.
std::vector<int16_t> decode_with_ffmpeg(const std::string& mp3, const std::string& raw)
{
    const std::string command = "ffmpeg -v error -y -i " + mp3 + " -f s16le -ar 8000 -ac 1 " + raw;
    if (std::system(command.c_str()) != 0) return {};
    const std::string bytes = test_support::read_file(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

}  // namespace

// What the outside decoder reads back is the recording: its length and its tone.
TEST(MP3Maker, FfmpegDecodesTheToneAndTheWavGoes)
{
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg missing";
    MP3Maker maker;
    ASSERT_TRUE(maker.has_encoder());
    test_support::temp_dir dir;
    const std::string wav = dir.path() + "/in_1_2_101010.wav";
    test_support::write_file(wav, wav_image(tone(1000, 3.0), kRate));

    maker.convert(wav);
    EXPECT_TRUE(maker.wav_path.empty());
    EXPECT_FALSE(fs::exists(wav));
    const std::vector<int16_t> decoded = decode_with_ffmpeg(dir.path() + "/in_1_2_101010.mp3", dir.path() + "/out.raw");
    // 3 s less the skipped head (960 bytes, 60 ms); the encoder adds its delay and pads the last frame.
    const double seconds = double(decoded.size()) / kRate;
    EXPECT_GE(seconds, 2.9);
    EXPECT_LE(seconds, 3.25);
    ASSERT_GT(decoded.size(), 16000u);
    // Skips the first half second, where the encoder's delay falls, and measures the following
    // full second. That needs 12000 samples, which the length check above guarantees.
    EXPECT_GT(tone_share(decoded.data() + 4000, 8000, 1000, kRate), 0.8);
}

TEST(MP3Maker, WithoutTheLibraryTheWavStays)
{
    MP3Maker maker(load_lame_library("libmp3lame-not-here.so.0"));
    EXPECT_FALSE(maker.has_encoder());
    test_support::temp_dir dir;
    const std::string wav = dir.path() + "/a.wav";
    test_support::write_file(wav, wav_image(tone(440, 0.5), kRate));
    maker.convert(wav);
    // An empty wav_path does not prove a conversion: without an encoder it is cleared too, and the
    // WAV stays. After a failed conversion it still names the file, as the next test shows.
    EXPECT_TRUE(maker.wav_path.empty());
    EXPECT_TRUE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(dir.path() + "/a.mp3"));
}

// An MP3 that cannot be created, or whose bytes cannot be written, never costs the WAV.
TEST(MP3Maker, AFailingEncoderKeepsTheWav)
{
    MP3Maker maker;
    ASSERT_TRUE(maker.has_encoder());
    test_support::temp_dir dir;
    const std::string image = wav_image(tone(440, 1.0), kRate);

    const std::string blocked = dir.path() + "/blocked.wav";
    test_support::write_file(blocked, image);
    // A directory already holding the MP3's name makes creating the output file fail.
    fs::create_directory(dir.path() + "/blocked.mp3");
    maker.convert(blocked);
    EXPECT_EQ(maker.wav_path, blocked);
    EXPECT_EQ(test_support::read_file(blocked), image);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/blocked.mp3"));

    const std::string full = dir.path() + "/full.wav";
    test_support::write_file(full, image);
    // The device opens normally but fails writes with "no space left", so this reaches the write
    // error rather than the creation error.
    fs::create_symlink("/dev/full", dir.path() + "/full.mp3");
    maker.convert(full);
    EXPECT_EQ(maker.wav_path, full);
    EXPECT_EQ(test_support::read_file(full), image);

    const std::string missing = dir.path() + "/missing.wav";
    maker.convert(missing);
    EXPECT_EQ(maker.wav_path, missing);
    // A WAV that cannot be opened must not leave an empty MP3 behind.
    EXPECT_FALSE(fs::exists(dir.path() + "/missing.mp3"));
}

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// A sparse file of that size, written `age` minutes ago.
void recording(const fs::path& path, uint64_t size, int age)
{
    test_support::write_file(path.string(), "");
    fs::resize_file(path, size);
    // The time is set last, because resizing the file would update it again.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(age));
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    // The iterator does not follow directory links, so a linked folder is listed by name without
    // its contents. Sorting is needed because the iteration order is unspecified.
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(RecordCleanup, TheOldestGoWhileTheFolderHolds500MiBOrMore)
{
    test_support::temp_dir dir;
    const fs::path agent = fs::path(dir.path()) / "1001";
    fs::create_directories(agent / "2026-12-01");
    fs::create_directories(agent / "2026-12-02");
    // 600 MiB of 10 MiB files, file i written i minutes ago, half of them a day earlier.
    auto path_of = [&](int i) {
        return agent / (i < 30 ? "2026-12-02" : "2026-12-01") / ("r" + std::to_string(i) + (i % 2 ? ".wav" : ".mp3"));
    };
    for (int i = 0; i < 60; ++i) recording(path_of(i), 10 * kMiB, i);
    // Ten deletions leave exactly 500 MiB, which still counts as too much, so an eleventh follows
    // and 490 MiB remain. A higher index means an older file, so 49 to 59 go and 0 to 48 stay.
    EXPECT_EQ(remove_record_files_over_limit(agent.string()), 11);
    uint64_t left = 0;
    for (const auto& e : fs::recursive_directory_iterator(agent))
        if (e.is_regular_file()) left += e.file_size();
    EXPECT_EQ(left, 490 * kMiB);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(fs::exists(path_of(i)), i < 49) << i;
}

TEST(RecordCleanup, AtMost31FilesARun)
{
    test_support::temp_dir dir;
    for (int i = 0; i < 40; ++i) recording(fs::path(dir.path()) / ("r" + std::to_string(i) + ".wav"), 50 * kMiB, i);
    EXPECT_EQ(remove_record_files_over_limit(dir.path()), 31);
    EXPECT_EQ(names_in(dir.path()).size(), 9u);
}

// Only names ending in .mp3 or .wav count, whatever the folders above are called; links are left alone
// and what they point to is never touched.
TEST(RecordCleanup, OnlyRecordingsInsideTheFolderCount)
{
    test_support::temp_dir dir;
    const fs::path outside = fs::path(dir.path()) / "outside";
    // The parent folder's name ends in .wav on purpose: matching the whole path instead of the
    // file name would make every file below it count.
    const fs::path agent = fs::path(dir.path()) / "rec.wav" / "1001";
    fs::create_directories(outside);
    fs::create_directories(agent);
    recording(outside / "keep.wav", 600 * kMiB, 100);
    fs::create_symlink(outside / "keep.wav", agent / "link.wav");
    fs::create_directory_symlink(outside, agent / "2026-12-03");
    recording(agent / "notes.txt", 600 * kMiB, 90);
    recording(agent / "old.mp3.bak", 600 * kMiB, 80);
    recording(agent / "LOUD.MP3", 600 * kMiB, 70);
    recording(agent / "call.wav", 1 * kMiB, 1);
    // Only call.wav counts here, with 1 MiB. Any of the 600 MiB entries would pass the limit if it
    // were included, be it the link, the other endings or the upper-case name.
    EXPECT_EQ(remove_record_files_over_limit(agent.string()), 0);
    EXPECT_EQ(names_in(agent), (std::vector<std::string>{"2026-12-03", "LOUD.MP3", "call.wav", "link.wav", "notes.txt", "old.mp3.bak"}));
    EXPECT_TRUE(fs::exists(outside / "keep.wav"));

    recording(agent / "big.wav", 600 * kMiB, 50);
    // The folder now counts 601 MiB. The older big.wav goes first and leaves 1 MiB, so call.wav is
    // spared.
    EXPECT_EQ(remove_record_files_over_limit(agent.string()), 1);
    EXPECT_FALSE(fs::exists(agent / "big.wav"));
    EXPECT_TRUE(fs::exists(agent / "call.wav"));
}

TEST(RecordCleanup, AMissingFolderDeletesNothing)
{
    test_support::temp_dir dir;
    // A folder that does not exist yields 0 and must not throw.
    EXPECT_EQ(remove_record_files_over_limit(dir.path() + "/none"), 0);
}
