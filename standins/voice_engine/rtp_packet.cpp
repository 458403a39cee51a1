/*
 * Writes and reads RTP headers byte by byte in network order, so neither alignment nor the
 * machine's byte order matters. parse_rtp first works out where the payload starts and ends, and
 * fills its outputs only once both fit the packet.
 */
#include "standins/voice_engine/rtp_packet.h"

namespace webrtc::voe {

namespace {

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

void write_rtp_header(const rtp_header& header, uint8_t* out) {
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((header.marker ? 0x80 : 0) | (header.payload_type & 0x7F));
  out[2] = static_cast<uint8_t>(header.sequence >> 8);
  out[3] = static_cast<uint8_t>(header.sequence);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<uint8_t>(header.timestamp >> (24 - 8 * i));
    out[8 + i] = static_cast<uint8_t>(header.ssrc >> (24 - 8 * i));
  }
}

bool parse_rtp(const uint8_t* data, size_t length, rtp_header& header, const uint8_t*& payload,
               size_t& payload_length) {
  if (!data || length < kRtpHeaderBytes || (data[0] >> 6) != 2) return false;
  // The low four bits count contributing sources of 4 bytes each: with 2 of them the offset is 20.
  size_t offset = kRtpHeaderBytes + 4 * size_t(data[0] & 0x0F);
  if (data[0] & 0x10) {
    if (length < offset + 4) return false;
    offset += 4 + 4 * size_t(read16(data + offset + 2));
  }
  size_t end = length;
  if (data[0] & 0x20) {
    // The last byte tells how many bytes of padding to drop, itself included, so 0 is malformed.
    size_t padding = data[length - 1];
    if (padding == 0 || padding > end) return false;
    end -= padding;
  }
  if (offset > end) return false;
  header.payload_type = data[1] & 0x7F;
  header.marker = (data[1] & 0x80) != 0;
  header.sequence = read16(data + 2);
  header.timestamp = read32(data + 4);
  header.ssrc = read32(data + 8);
  payload = data + offset;
  payload_length = end - offset;
  return true;
}

}  // namespace webrtc::voe
