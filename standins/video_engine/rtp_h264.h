#pragma once
// RTP for H.264 (RFC 6184): single NAL unit packets and FU-A fragments on the way out; single NAL,
// STAP-A and FU-A taken back into whole access units on the way in, with losses told apart. And the
// classification of a datagram as RTP or RTCP (RFC 5761).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

constexpr int kRtpPacket = 1;
constexpr int kRtcpPacket = 2;
// 1 RTP, 2 RTCP, 0 neither: version 2, with the second byte 200 to 206 for RTCP.
int JugePacketType(const void* data, size_t length);

struct rtp_header {
  bool marker = false;
  uint8_t payload_type = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  size_t payload_offset = 0;
};
bool parse_rtp_header(const uint8_t* data, size_t length, rtp_header& out);

class h264_packetizer {
 public:
  static constexpr size_t kMaxPayload = 1200;
  h264_packetizer(uint8_t payload_type, uint32_t ssrc) : payload_type_(payload_type), ssrc_(ssrc) {}
  void set_ssrc(uint32_t ssrc) { ssrc_ = ssrc; }
  // The packets of one picture; the last carries the marker bit.
  void packetize(const std::vector<std::vector<uint8_t>>& nals, uint32_t timestamp,
                 std::vector<std::vector<uint8_t>>& packets);
  uint32_t packets_sent() const { return sent_; }

 private:
  std::vector<uint8_t> header(bool marker, uint32_t timestamp);

  uint8_t payload_type_;
  uint32_t ssrc_;
  uint16_t sequence_ = 0;
  uint32_t sent_ = 0;
};

class h264_depacketizer {
 public:
  // Far past any picture of the sizes sent here: a far end that never marks a picture's end costs
  // this much memory at most.
  static constexpr size_t kMaxAccessUnit = 4 * 1024 * 1024;
  enum result { kNothing, kAccessUnit, kBroken };
  // kAccessUnit with the picture's Annex B bytes when its marked packet arrived and nothing of it was
  // missing; kBroken when a picture was lost (a gap in the sequence, a picture left unfinished or a
  // malformed fragment, or a picture past kMaxAccessUnit). Repeated packets are ignored.
  result push(const rtp_header& h, const uint8_t* payload, size_t length, std::vector<uint8_t>& access_unit);
  uint32_t received() const { return received_; }
  uint32_t expected() const { return expected_; }
  uint16_t highest_sequence() const { return last_sequence_; }

 private:
  void append_nal(const uint8_t* nal, size_t length);
  // Appends to the picture unless it is broken; a picture that would outgrow the bound breaks.
  void append(const uint8_t* bytes, size_t length);

  bool started_ = false;
  uint16_t last_sequence_ = 0;
  uint32_t timestamp_ = 0;
  bool in_frame_ = false;
  bool broken_ = false;
  bool in_fragment_ = false;
  std::vector<uint8_t> frame_;
  uint32_t received_ = 0;
  uint32_t expected_ = 0;
};

// True when the access unit holds an IDR picture (or its parameter sets), which decodes on its own.
bool is_key_access_unit(const std::vector<uint8_t>& access_unit);

}  // namespace webrtc
