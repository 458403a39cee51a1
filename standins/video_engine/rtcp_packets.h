#pragma once
// Compound RTCP of a video channel (RFC 3550, RFC 4585): a receiver report, the SDES CNAME every
// compound packet carries, and a picture-loss indication when a key frame is wanted.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

struct report_block {
  uint32_t source_ssrc = 0;
  uint8_t fraction_lost = 0;      // of 256, since the last report
  uint32_t cumulative_lost = 0;   // 24 bits
  uint32_t highest_sequence = 0;  // extended
};

// With a null block the report has no report block (nothing received yet).
std::vector<uint8_t> build_compound_rtcp(uint32_t own_ssrc, const report_block* block, bool picture_loss);

struct rtcp_summary {
  bool receiver_report = false;
  bool picture_loss = false;
  uint8_t fraction_lost = 0;
};
// False when the bytes are not a well-formed compound packet.
bool parse_rtcp(const uint8_t* data, size_t length, rtcp_summary& out);

}  // namespace webrtc
