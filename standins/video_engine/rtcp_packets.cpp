/*
 * Writes and reads compound RTCP as plain bytes in network order. The builder appends a receiver
 * report, a source description and, on request, a picture-loss indication, filling in each length
 * once that part is complete. The parser walks the parts by those lengths and keeps only what the
 * sender of video needs.
 */
#include "standins/video_engine/rtcp_packets.h"

#include <cstring>

namespace webrtc {
namespace {

constexpr uint8_t kReceiverReport = 201;
constexpr uint8_t kSourceDescription = 202;
constexpr uint8_t kPayloadFeedback = 206;
constexpr uint8_t kPliFormat = 1;
constexpr uint8_t kCname = 1;
constexpr const char* kCnameText = "orvantel-video";

void put32(std::vector<uint8_t>& out, uint32_t v)
{
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length field: 32-bit words less one.
void set_length(std::vector<uint8_t>& out, size_t start)
{
  // Needs a finished part padded to whole words: a report with one block is 32 bytes, so 8 words,
  // stored as 7.
  const size_t words = (out.size() - start) / 4 - 1;
  out[start + 2] = static_cast<uint8_t>(words >> 8);
  out[start + 3] = static_cast<uint8_t>(words);
}

}  // namespace

std::vector<uint8_t> build_compound_rtcp(uint32_t own_ssrc, const report_block* block, bool picture_loss)
{
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(0x80 | (block ? 1 : 0)));
  out.push_back(kReceiverReport);
  out.push_back(0);
  out.push_back(0);
  put32(out, own_ssrc);
  if (block) {
    put32(out, block->source_ssrc);
    // The fraction takes the top byte and the count the low 24 bits: 51 and 3 give 0x33000003.
    put32(out, static_cast<uint32_t>(block->fraction_lost) << 24 | (block->cumulative_lost & 0xFFFFFF));
    put32(out, block->highest_sequence);
    put32(out, 0);  // jitter
    put32(out, 0);  // last SR
    put32(out, 0);  // delay since last SR
  }
  set_length(out, 0);

  const size_t sdes = out.size();
  out.push_back(0x81);
  out.push_back(kSourceDescription);
  out.push_back(0);
  out.push_back(0);
  put32(out, own_ssrc);
  out.push_back(kCname);
  out.push_back(static_cast<uint8_t>(std::strlen(kCnameText)));
  out.insert(out.end(), kCnameText, kCnameText + std::strlen(kCnameText));
  // The zero byte ends the item list and must be there even when no padding is needed. Here 24
  // bytes become 25, then 28.
  out.push_back(0);
  while (out.size() % 4) out.push_back(0);
  set_length(out, sdes);

  if (picture_loss) {
    const size_t pli = out.size();
    out.push_back(0x80 | kPliFormat);
    out.push_back(kPayloadFeedback);
    out.push_back(0);
    out.push_back(0);
    put32(out, own_ssrc);
    put32(out, block ? block->source_ssrc : 0);
    set_length(out, pli);
  }
  return out;
}

bool parse_rtcp(const uint8_t* p, size_t length, rtcp_summary& out)
{
  out = {};
  size_t at = 0;
  while (at + 4 <= length) {
    if ((p[at] & 0xC0) != 0x80) return false;
    // At least 4, so the loop always moves on.
    const size_t size = 4u * (static_cast<size_t>(p[at + 2] << 8 | p[at + 3]) + 1);
    if (at + size > length) return false;
    const uint8_t type = p[at + 1];
    const uint8_t count = p[at] & 0x1F;
    if (type == kReceiverReport) {
      out.receiver_report = true;
      // The first block starts at byte 8, and its fraction follows the 4-byte source id.
      if (count > 0 && size >= 32) out.fraction_lost = p[at + 12];
    } else if (type == kPayloadFeedback && count == kPliFormat && size >= 12) {
      out.picture_loss = true;
    }
    at += size;
  }
  // One to three stray bytes at the end, or no bytes at all, make the packet invalid.
  return at == length && length > 0;
}

}  // namespace webrtc
