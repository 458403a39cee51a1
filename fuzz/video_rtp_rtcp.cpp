// Any bytes as datagrams on a video channel, each a length byte and its bytes: classified as RTP or
// RTCP, RTP taken into pictures by the H.264 depacketizer, RTCP read as a compound packet. A picture
// that comes out is never larger than the bound and starts with a start code.

#include "check.h"
#include "standins/video_engine/rtcp_packets.h"
#include "standins/video_engine/rtp_h264.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    webrtc::h264_depacketizer depacketizer;
    std::vector<uint8_t> picture;
    size_t at = 0;
    while (at < size) {
        const size_t wanted = data[at++];
        const size_t length = std::min(wanted, size - at);
        const uint8_t* datagram = data + at;
        at += length;
        const int kind = webrtc::JugePacketType(datagram, length);
        if (kind == webrtc::kRtcpPacket) {
            webrtc::rtcp_summary summary;
            webrtc::parse_rtcp(datagram, length, summary);
            continue;
        }
        webrtc::rtp_header header;
        if (kind != webrtc::kRtpPacket || !webrtc::parse_rtp_header(datagram, length, header)) continue;
        fuzz_check(header.payload_offset < length, "a payload lies inside its datagram");
        if (depacketizer.push(header, datagram + header.payload_offset, length - header.payload_offset, picture) ==
            webrtc::h264_depacketizer::kAccessUnit) {
            fuzz_check(picture.size() >= 4 && picture.size() <= webrtc::h264_depacketizer::kMaxAccessUnit,
                       "a picture is bounded and holds a NAL unit");
            webrtc::is_key_access_unit(picture);
        }
    }
    return 0;
}
