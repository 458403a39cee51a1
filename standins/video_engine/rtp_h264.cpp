/*
 * Cuts encoded pictures into RTP packets and puts received packets back together as Annex B access
 * units. The packetizer spends one sequence number per packet, and the depacketizer uses the steps
 * between those numbers to notice loss. A timestamp names the picture a packet belongs to, and the
 * marker bit closes it. A header must pass parse_rtp_header before its payload goes to push, which
 * reads the first payload byte unchecked. After damage, a picture's bytes are dropped until its
 * marked packet or the next timestamp arrives.
 */
#include "standins/video_engine/rtp_h264.h"

#include <algorithm>

namespace webrtc {
namespace {

constexpr uint8_t kVersion2 = 0x80;
constexpr size_t kRtpHeader = 12;
constexpr uint8_t kFirstRtcpType = 200;
constexpr uint8_t kLastRtcpType = 206;
constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
constexpr uint8_t kIdr = 5;
constexpr uint8_t kSps = 7;
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;
const uint8_t kStartCode[] = {0, 0, 0, 1};

void put32(std::vector<uint8_t>& out, uint32_t v)
{
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int JugePacketType(const void* data, size_t length)
{
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || length < 4 || (p[0] & 0xC0) != kVersion2) return 0;
  // The whole second byte is compared, marker bit included. Payload type 125 gives 125 or 253,
  // both outside the range, but types 72 to 78 with the marker set would be taken for RTCP.
  if (p[1] >= kFirstRtcpType && p[1] <= kLastRtcpType) return kRtcpPacket;
  return length >= kRtpHeader ? kRtpPacket : 0;
}

bool parse_rtp_header(const uint8_t* p, size_t length, rtp_header& h)
{
  if (length < kRtpHeader || (p[0] & 0xC0) != kVersion2) return false;
  // Two contributing sources and a one-word extension put the payload at 12 + 8 + 4 + 4 = 28.
  size_t offset = kRtpHeader + 4u * (p[0] & 0x0F);
  if (p[0] & 0x10) {  // header extension
    if (length < offset + 4) return false;
    offset += 4 + 4u * (p[offset + 2] << 8 | p[offset + 3]);
  }
  size_t end = length;
  if (p[0] & 0x20) {  // padding
    // The last byte counts the padding, itself included. The test keeps end from wrapping below
    // zero.
    if (p[length - 1] > length) return false;
    end -= p[length - 1];
  }
  // Also catches an extension length that runs past the packet, and refuses an empty payload.
  if (offset >= end) return false;
  h.marker = (p[1] & 0x80) != 0;
  h.payload_type = p[1] & 0x7F;
  h.sequence = static_cast<uint16_t>(p[2] << 8 | p[3]);
  h.timestamp = static_cast<uint32_t>(p[4]) << 24 | p[5] << 16 | p[6] << 8 | p[7];
  h.ssrc = static_cast<uint32_t>(p[8]) << 24 | p[9] << 16 | p[10] << 8 | p[11];
  h.payload_offset = offset;
  return end - offset > 0;
}

std::vector<uint8_t> h264_packetizer::header(bool marker, uint32_t timestamp)
{
  std::vector<uint8_t> h;
  h.reserve(kRtpHeader + kMaxPayload);
  h.push_back(kVersion2);
  h.push_back(static_cast<uint8_t>((marker ? 0x80 : 0) | payload_type_));
  h.push_back(static_cast<uint8_t>(sequence_ >> 8));
  h.push_back(static_cast<uint8_t>(sequence_));
  // Each call uses up a number, so a header that is built but not sent looks like a loss to the
  // receiver. After 65535 comes 0.
  ++sequence_;
  ++sent_;
  put32(h, timestamp);
  put32(h, ssrc_);
  return h;
}

void h264_packetizer::packetize(const std::vector<std::vector<uint8_t>>& nals, uint32_t timestamp,
                                std::vector<std::vector<uint8_t>>& packets)
{
  packets.clear();
  for (size_t n = 0; n < nals.size(); ++n) {
    const std::vector<uint8_t>& nal = nals[n];
    if (nal.empty()) continue;
    const bool last_nal = n + 1 == nals.size();
    if (nal.size() <= kMaxPayload) {
      std::vector<uint8_t> packet = header(last_nal, timestamp);
      packet.insert(packet.end(), nal.begin(), nal.end());
      packets.push_back(std::move(packet));
      continue;
    }
    // The NAL header is not sent itself but spread over two bytes: 0x65 becomes indicator 0x7C,
    // with 0x85 on the first piece and 0x45 on the last.
    const uint8_t indicator = static_cast<uint8_t>((nal[0] & 0xE0) | kFuA);
    const uint8_t type = nal[0] & 0x1F;
    const size_t piece = kMaxPayload - 2;
    // Starts at 1 to skip that header. A unit of 3000 bytes leaves 2999, sent as 1198, 1198 and
    // 603. The smallest unit split here, 1201 bytes, still makes two pieces, so no piece is both
    // first and last.
    for (size_t at = 1; at < nal.size(); at += piece) {
      const size_t take = std::min(piece, nal.size() - at);
      const bool first = at == 1, last = at + take == nal.size();
      std::vector<uint8_t> packet = header(last && last_nal, timestamp);
      packet.push_back(indicator);
      packet.push_back(static_cast<uint8_t>((first ? kFuStart : 0) | (last ? kFuEnd : 0) | type));
      packet.insert(packet.end(), nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + take));
      packets.push_back(std::move(packet));
    }
  }
}

void h264_depacketizer::append(const uint8_t* bytes, size_t length)
{
  // Breaking the picture also empties it, and later bytes are ignored, so a picture without an end
  // cannot grow further.
  if (!broken_ && frame_.size() + length > kMaxAccessUnit) {
    broken_ = true;
    frame_.clear();
  }
  if (!broken_) frame_.insert(frame_.end(), bytes, bytes + length);
}

void h264_depacketizer::append_nal(const uint8_t* nal, size_t length)
{
  append(kStartCode, sizeof kStartCode);
  append(nal, length);
}

h264_depacketizer::result h264_depacketizer::push(const rtp_header& h, const uint8_t* payload, size_t length,
                                                  std::vector<uint8_t>& access_unit)
{
  bool lost = false;
  if (started_) {
    // The 16-bit difference survives the wrap: 0 after 65535 is a step of 1, while 99 after 100
    // gives 65535 and counts as late.
    const uint16_t step = static_cast<uint16_t>(h.sequence - last_sequence_);
    if (step == 0 || step >= 0x8000) return kNothing;  // repeated or late
    // A step of 3 adds three expected packets but one received. A late packet is not counted
    // afterwards, so it stays lost in the reports.
    expected_ += step;
    lost = step != 1;
  } else {
    started_ = true;
    expected_ = 1;
  }
  last_sequence_ = h.sequence;
  ++received_;

  // A gap spoils the picture it falls in: the one under way, or the one this packet starts.
  result outcome = kNothing;
  // A new timestamp while a picture is open means its end was lost. The packet at hand still
  // starts the next picture below.
  if (in_frame_ && h.timestamp != timestamp_) {
    outcome = kBroken;  // the picture before never got its marked packet
    in_frame_ = false;
  }
  if (!in_frame_) {
    in_frame_ = true;
    timestamp_ = h.timestamp;
    frame_.clear();
    in_fragment_ = false;
    broken_ = lost;
  } else if (lost) {
    broken_ = true;
  }

  const uint8_t type = payload[0] & 0x1F;
  if (type == kFuA) {
    if (length < 2) {
      broken_ = true;
    } else {
      const uint8_t fu = payload[1];
      if (fu & kFuStart) {
        // Rebuilds the byte the sender split up: 0x7C and 0x85 give 0x65 again.
        const uint8_t nal_header = static_cast<uint8_t>((payload[0] & 0xE0) | (fu & 0x1F));
        append(kStartCode, sizeof kStartCode);
        append(&nal_header, 1);
        in_fragment_ = true;
      } else if (!in_fragment_) {
        broken_ = true;  // a fragment whose start is missing
      }
      if (in_fragment_) append(payload + 2, length - 2);
      if (fu & kFuEnd) in_fragment_ = false;
    }
  } else if (type == kStapA) {
    // Skips the STAP-A header; then each unit follows its 2-byte size. 24, 0 2 67 42, 0 1 68
    // yields 67 42 and 68.
    size_t at = 1;
    while (at + 2 <= length) {
      const size_t size = static_cast<size_t>(payload[at] << 8 | payload[at + 1]);
      at += 2;
      if (size == 0 || at + size > length) {
        broken_ = true;
        break;
      }
      append_nal(payload + at, size);
      at += size;
    }
  } else if (type >= 1 && type <= 23) {
    append_nal(payload, length);
  }

  if (!h.marker) return outcome;
  in_frame_ = false;
  // A fragment still open at the marker lacks its end. One packet gives one result, so a picture
  // that starts and ends in this packet is given up too when the one before it was broken.
  if (outcome == kBroken || broken_ || in_fragment_ || frame_.empty()) {
    broken_ = false;
    in_fragment_ = false;
    frame_.clear();
    return kBroken;
  }
  // Hands the buffer over without copying; whatever the caller had in access_unit is cleared next.
  access_unit.swap(frame_);
  frame_.clear();
  return kAccessUnit;
}

bool is_key_access_unit(const std::vector<uint8_t>& au)
{
  // Looks for four-byte start codes only, the form append writes before every unit.
  for (size_t i = 0; i + 4 < au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 0 && au[i + 3] == 1) {
      const uint8_t type = au[i + 4] & 0x1F;
      if (type == kIdr || type == kSps) return true;
    }
  }
  return false;
}

}  // namespace webrtc
