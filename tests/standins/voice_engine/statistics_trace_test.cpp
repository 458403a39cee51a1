// Reception figures from sequence numbers, and the trace file's bounds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_support.h"
#include "standins/voice_engine/reception_statistics.h"
#include "standins/voice_engine/trace.h"
#include "standins/voice_engine/voice_engine.h"

namespace voe_test {
namespace {

using webrtc::voe::reception_statistics;

// One row of the table below: the packets one fresh statistics object is fed, in order of arrival,
// and the figures its single reading must give.
struct statistics_case {
  const char* name;
  std::vector<int> sequence;  // sequence numbers; 100000 + n is n from another sender
  unsigned lost;
  // Lost packets in 256ths of those expected, rounded down: 1, 2, 4, 5 spans five numbers with one
  // missing, so 256 / 5 = 51.
  unsigned fraction;
};

TEST(reception_statistics, loss_is_what_never_arrived) {
  // Expected counts run from a sender's first number to its highest, across the wrap too: 65534 to
  // 2 is five. In the new sender's row the first sender's four and the second's two make six.
  const statistics_case cases[] = {
      {"in order", {1, 2, 3, 4}, 0, 0},
      {"one of four lost", {1, 2, 4, 5}, 1, 256 / 5},
      {"duplicates count once", {1, 2, 2, 3, 3, 3, 4}, 0, 0},
      {"reordered", {1, 3, 2, 4}, 0, 0},
      {"across the 16-bit wrap", {65534, 65535, 0, 2}, 1, 256 / 5},
      // Converted packets wrap at 65535: 65534 is followed by 0, one packet apart.
      {"early wrap of converted packets", {65533, 65534, 0, 1}, 1, 256 / 5},
      {"late packet older than the first", {10, 11, 9, 12}, 0, 0},
      {"a new sender starts its own count", {1, 2, 4, 100000 + 5000, 100000 + 5001}, 1, 256 / 6},
      {"numbering that jumps and goes on is a new sender", {1, 2, 40000, 40001, 40002}, 0, 0},
      {"a single stray number is not", {1, 2, 40000, 3, 4}, 0, 0},
  };
  for (const auto& c : cases) {
    reception_statistics stats;
    // The offset picks the sender and the remainder is its sequence number: 105000 becomes 5000
    // from sender 2.
    for (int s : c.sequence) stats.on_packet(s >= 100000 ? 2 : 1, static_cast<uint16_t>(s % 100000), 10);
    auto figures = stats.read();
    EXPECT_EQ(figures.cumulativeLost, c.lost) << c.name;
    EXPECT_EQ(figures.fractionLost, c.fraction) << c.name;
    // Bytes count each arrival, duplicates and strays included: the seven packets of the
    // duplicates row make 70.
    EXPECT_EQ(figures.bytesReceived, c.sequence.size() * 10) << c.name;
  }
}

TEST(reception_statistics, fraction_covers_the_interval_since_the_last_reading) {
  reception_statistics stats;
  // 0, 2, 4, 6 and 8 arrive: nine numbers expected, four missing, so the fraction is 1024 / 9 =
  // 113.
  for (int s = 0; s < 10; s += 2) stats.on_packet(1, static_cast<uint16_t>(s), 10);  // half lost
  EXPECT_EQ(stats.read().fractionLost, (4 * 256) / 9);
  // Goes on right after 8 with no gap, so the new interval has no loss while the total keeps the
  // earlier four.
  for (int s = 9; s < 20; ++s) stats.on_packet(1, static_cast<uint16_t>(s), 10);
  auto second = stats.read();
  EXPECT_EQ(second.fractionLost, 0);
  EXPECT_EQ(second.cumulativeLost, 4u);
  EXPECT_EQ(stats.read().fractionLost, 0);  // nothing new: nothing lost
}

TEST(trace, is_off_by_default_and_bounded_in_size) {
  std::string path = ::testing::TempDir() + "voe_trace.log";
  // Leftovers of an earlier run would upset the checks on existence and size.
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".1");
  std::string line(400, 'x');

  webrtc::voe::trace(webrtc::kTraceInfo, "%s", line.c_str());
  EXPECT_FALSE(std::filesystem::exists(path));

  ASSERT_EQ(0, webrtc::VoiceEngine::SetTraceFile(path.c_str()));
  webrtc::voe::trace(webrtc::kTraceInfo, "%s", line.c_str());
  // file_size throws for a missing path, so this also needs SetTraceFile to have created the file.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);  // the filter lets nothing through yet

  webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceAll);
  // With its line break each line takes 401 bytes, so the total passes twice the limit: the file
  // rolls at least twice, and the second roll must replace ".1" rather than make a ".2".
  size_t lines = 2 * webrtc::voe::kTraceFileLimit / line.size() + 10;
  for (size_t i = 0; i < lines; ++i) webrtc::voe::trace(webrtc::kTraceInfo, "%s", line.c_str());
  EXPECT_LE(std::filesystem::file_size(path), webrtc::voe::kTraceFileLimit);
  EXPECT_LE(std::filesystem::file_size(path + ".1"), webrtc::voe::kTraceFileLimit);
  // A roll comes when the next line no longer fits, so the rolled file is nearly full.
  EXPECT_GT(std::filesystem::file_size(path + ".1"), webrtc::voe::kTraceFileLimit - 1000);
  EXPECT_FALSE(std::filesystem::exists(path + ".2"));

  // Filter and file are set through static calls and outlast this engine-less test, so they are
  // put back for the next one.
  webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceNone);
  EXPECT_EQ(0, webrtc::VoiceEngine::SetTraceFile(nullptr));
  EXPECT_EQ(-1, webrtc::VoiceEngine::SetTraceFile((::testing::TempDir() + "no/such/dir.log").c_str()));
}

// Every stream sets the day's file again: what a call still running wrote stays, and the size cap
// counts it.
TEST(trace, setting_the_same_file_again_appends) {
  test_support::temp_dir dir;
  const std::string path = dir.path() + "/audio.log";
  // With the line break the file starts at the limit less 99 bytes.
  test_support::write_file(path, std::string(webrtc::voe::kTraceFileLimit - 100, 'o') + "\n");
  webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceAll);

  ASSERT_EQ(0, webrtc::VoiceEngine::SetTraceFile(path.c_str()));
  webrtc::voe::trace(webrtc::kTraceInfo, "first call");
  ASSERT_EQ(0, webrtc::VoiceEngine::SetTraceFile(path.c_str()));
  webrtc::voe::trace(webrtc::kTraceInfo, "second call");
  const std::string kept = test_support::read_file(path);
  EXPECT_NE(kept.find("first call\nsecond call\n"), std::string::npos);
  // The two lines add 11 and 12 bytes, leaving 76 below the limit.
  EXPECT_EQ(kept.size(), webrtc::voe::kTraceFileLimit - 99 + 23);

  webrtc::voe::trace(webrtc::kTraceInfo, "%s", std::string(100, 'x').c_str());  // over the cap: rolled
  // The 101 bytes did not fit in those 76, so the new file holds this line alone and the earlier
  // ones moved to ".1".
  EXPECT_EQ(std::filesystem::file_size(path), 101u);
  EXPECT_NE(test_support::read_file(path + ".1").find("second call"), std::string::npos);

  webrtc::VoiceEngine::SetTraceFilter(webrtc::kTraceNone);
  EXPECT_EQ(0, webrtc::VoiceEngine::SetTraceFile(nullptr));
}

}  // namespace
}  // namespace voe_test
