#pragma once
// The fixed RTP header (RFC 3550) the engine writes and reads.

#include <cstddef>
#include <cstdint>

namespace webrtc::voe {

constexpr size_t kRtpHeaderBytes = 12;

struct rtp_header {
  int payload_type = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
};

void write_rtp_header(const rtp_header& header, uint8_t* out);

// Parses version 2 packets, skipping contributing sources, an extension and padding. False for
// anything malformed; payload then points nowhere.
bool parse_rtp(const uint8_t* data, size_t length, rtp_header& header, const uint8_t*& payload,
               size_t& payload_length);

}  // namespace webrtc::voe
