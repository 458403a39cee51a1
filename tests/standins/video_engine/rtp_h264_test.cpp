/*
 * Checks that H.264 pictures survive the trip into RTP packets and back, and that RTCP feedback is
 * built and parsed consistently. Synthetic NAL units go through the packetizer, some packets are
 * dropped or repeated, and the rest reach the depacketizer, whose output is compared with the
 * Annex B form of the input. Packets must be fed in sending order to one depacketizer per stream,
 * as it keeps state between calls. The last two tests cover telling RTP from RTCP and the RTCP
 * byte layout.
 */
#include "standins/video_engine/rtcp_packets.h"
#include "standins/video_engine/rtp_h264.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {

// Needs a size of at least 1. The body counts in steps of 7 modulo 256 (i = 37 gives 259, stored
// as 3), so it never holds two zero bytes in a row that could pass for a start code.
std::vector<uint8_t> nal(uint8_t header, size_t size)
{
  std::vector<uint8_t> n(size);
  n[0] = header;
  for (size_t i = 1; i < size; ++i) n[i] = static_cast<uint8_t>(i * 7);
  return n;
}

std::vector<uint8_t> annex_b(const std::vector<std::vector<uint8_t>>& nals)
{
  std::vector<uint8_t> out;
  for (const auto& n : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

h264_depacketizer::result feed(h264_depacketizer& d, const std::vector<uint8_t>& packet, std::vector<uint8_t>& au)
{
  rtp_header h;
  EXPECT_TRUE(parse_rtp_header(packet.data(), packet.size(), h));
  return d.push(h, packet.data() + h.payload_offset, packet.size() - h.payload_offset, au);
}

}  // namespace

// Bytes as RFC 6184 lays them out: a small NAL whole, a large one in FU-A pieces with the start and
// end bits, the marker on the picture's last packet; and back into the same access unit.
TEST(RtpH264, SingleNalAndFuAPacketsMakeTheSamePictureAgain)
{
  h264_packetizer packetizer(125, 0x123456);
  const std::vector<std::vector<uint8_t>> nals = {nal(0x67, 20), nal(0x68, 5), nal(0x65, 3000)};
  std::vector<std::vector<uint8_t>> packets;
  packetizer.packetize(nals, 90000, packets);
  ASSERT_EQ(packets.size(), 5u);  // 2 whole, 3 pieces of the 3000-byte NAL
  // Version 2, payload type 125, sequence number 1, timestamp 90000 = 0x00015F90, then the SSRC.
  const std::vector<uint8_t> head = {0x80, 125, 0x00, 0x00, 0x00, 0x01, 0x5F, 0x90, 0x00, 0x12, 0x34, 0x56};
  EXPECT_EQ(std::vector<uint8_t>(packets[0].begin(), packets[0].begin() + 12), head);
  EXPECT_EQ(packets[0][12], 0x67);
  // The indicator keeps the top three bits of the NAL header: 0x65 & 0xE0 = 0x60, with 28 gives
  // 0x7C. The type, 5, moves to the next byte.
  EXPECT_EQ(packets[2][12], (0x65 & 0xE0) | 28);  // FU indicator
  EXPECT_EQ(packets[2][13], 0x80 | 5);             // start, type 5
  EXPECT_EQ(packets[3][13], 5);
  EXPECT_EQ(packets[4][13], 0x40 | 5);             // end
  EXPECT_EQ(packets[4][1], 0x80 | 125);            // marker
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(packets[i][1], 125) << i;
  for (const auto& p : packets) EXPECT_LE(p.size(), 12 + h264_packetizer::kMaxPayload);

  h264_depacketizer d;
  std::vector<uint8_t> au;
  for (size_t i = 0; i + 1 < packets.size(); ++i) EXPECT_EQ(feed(d, packets[i], au), h264_depacketizer::kNothing);
  EXPECT_EQ(feed(d, packets[3], au), h264_depacketizer::kNothing);  // a repeat changes nothing
  ASSERT_EQ(feed(d, packets.back(), au), h264_depacketizer::kAccessUnit);
  EXPECT_EQ(au, annex_b(nals));
  EXPECT_TRUE(is_key_access_unit(au));
}

TEST(RtpH264, ALostPacketSpoilsItsPictureOnly)
{
  h264_packetizer packetizer(125, 1);
  std::vector<std::vector<uint8_t>> first, second, third;
  packetizer.packetize({nal(0x65, 2500)}, 0, first);
  packetizer.packetize({nal(0x41, 100)}, 4500, second);
  packetizer.packetize({nal(0x41, 100)}, 9000, third);
  h264_depacketizer d;
  std::vector<uint8_t> au;
  EXPECT_EQ(feed(d, first[0], au), h264_depacketizer::kNothing);
  EXPECT_EQ(feed(d, first[2], au), h264_depacketizer::kBroken);  // the middle piece is missing
  // Sequence numbers run on across the three pictures, so this one starts without a gap and is
  // handed out although it is no key picture.
  EXPECT_EQ(feed(d, second[0], au), h264_depacketizer::kAccessUnit);
  EXPECT_FALSE(is_key_access_unit(au));
  EXPECT_EQ(feed(d, third[0], au), h264_depacketizer::kAccessUnit);
}

// A far end that never marks a picture's end: the picture breaks at the bound instead of growing,
// and the next picture comes through whole.
TEST(RtpH264, APictureBeyondTheBoundBreaks)
{
  h264_packetizer packetizer(125, 1);
  std::vector<std::vector<uint8_t>> endless, next;
  packetizer.packetize({nal(0x65, h264_depacketizer::kMaxAccessUnit + 5000)}, 0, endless);
  packetizer.packetize({nal(0x41, 100)}, 4500, next);
  h264_depacketizer d;
  std::vector<uint8_t> au;
  for (size_t i = 0; i + 1 < endless.size(); ++i) ASSERT_EQ(feed(d, endless[i], au), h264_depacketizer::kNothing);
  // The break is reported once, on the last packet, and no partial picture is left in au.
  EXPECT_EQ(feed(d, endless.back(), au), h264_depacketizer::kBroken);
  EXPECT_TRUE(au.empty());
  ASSERT_EQ(feed(d, next[0], au), h264_depacketizer::kAccessUnit);
  EXPECT_EQ(au, annex_b({nal(0x41, 100)}));
}

// The top two bits of the first byte must hold version 2; 'H' is 0x48 and reads as version 1. Byte
// 201 could also be a marker with payload type 73, but counts as RTCP.
TEST(RtpH264, PacketKinds)
{
  const struct {
    std::vector<uint8_t> bytes;
    int kind;
  } cases[] = {
      {{0x80, 125, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x65}, kRtpPacket},
      {{0x81, 201, 0, 1, 0, 0, 0, 0}, kRtcpPacket},
      {{0x81, 206, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, kRtcpPacket},
      {{0x40, 125, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},  // version 1
      {{0x80, 125, 0}, 0},
      {{'H', 'I', '!', '!', '!'}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(JugePacketType(c.bytes.data(), c.bytes.size()), c.kind);
}

TEST(RtcpPackets, ReceiverReportSdesAndPictureLoss)
{
  report_block block;
  block.source_ssrc = 0x123456;
  block.fraction_lost = 64;
  block.cumulative_lost = 3;
  block.highest_sequence = 77;
  const std::vector<uint8_t> p = build_compound_rtcp(0xABCDEF01, &block, true);
  ASSERT_GE(p.size(), 32u + 12u);
  EXPECT_EQ(p[0], 0x81);
  EXPECT_EQ(p[1], 201);
  // The length field counts 32-bit words minus one: 8 header bytes and a 24-byte report block make
  // 32 bytes, 8 words, so 7.
  EXPECT_EQ(p[3], 7);  // 8 words
  EXPECT_EQ(p[32 + 1], 202);
  const size_t pli = p.size() - 12;
  EXPECT_EQ(p[pli], 0x81);
  EXPECT_EQ(p[pli + 1], 206);
  EXPECT_EQ(p[pli + 3], 2);
  rtcp_summary s;
  ASSERT_TRUE(parse_rtcp(p.data(), p.size(), s));
  EXPECT_TRUE(s.receiver_report);
  EXPECT_TRUE(s.picture_loss);
  EXPECT_EQ(s.fraction_lost, 64);
  ASSERT_TRUE(parse_rtcp(build_compound_rtcp(1, nullptr, false).data(), build_compound_rtcp(1, nullptr, false).size(), s));
  EXPECT_FALSE(s.picture_loss);
  // The picture-loss packet still claims 12 bytes but only 8 are left, so the whole compound must
  // be refused.
  std::vector<uint8_t> cut(p.begin(), p.end() - 4);
  EXPECT_FALSE(parse_rtcp(cut.data(), cut.size(), s));
}
