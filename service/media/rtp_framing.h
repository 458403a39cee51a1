#pragma once
// The two framings of call audio on the wire: plain RTP, and the counter form of the older media
// gateways (a 32-bit little-endian packet counter followed by the bare codec frames), with the
// conversion between them for the packet sizes each codec uses, and the learning of the far end's
// framing from the sizes it sends.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace quorvex {

struct framing_row {
    std::string_view codec;
    int rtp_size;      // whole RTP datagram, 12-byte header included
    int counter_size;  // whole counter-form datagram
    uint32_t samples;  // per packet
    uint8_t payload_type;
    int payload_bytes;
};

constexpr int kRtpHeaderSize = 12;
constexpr int kCounterSize = 4;
constexpr int kMaxConvertedSize = 512;

// The row of the codec, or null for a codec without a counter form.
const framing_row* find_framing(std::string_view codec);

// Counter form of an RTP packet into out (kMaxConvertedSize bytes); its length, or -1 when the codec
// or the packet's length has no counter form.
int rtp_to_counter(std::string_view codec, const uint8_t* packet, int length, uint8_t* out);

// RTP form of a counter datagram into out (kMaxConvertedSize bytes): version 2, the codec's payload
// type, sequence number counter mod 65535, timestamp counter times the samples per packet, SSRC 0.
// Its length, or -1 when the codec or the datagram's length has no RTP form.
int counter_to_rtp(std::string_view codec, const uint8_t* datagram, int length, uint8_t* out);

// Datagrams shorter than a codec's smallest counter packet are not call audio.
bool too_short_for_codec(std::string_view codec, int length);

// The far end's framing, learnt from the sizes of the 60 ms G.729 packets it sends.
class framing_detector {
public:
    static constexpr int kLimit = 10;

    explicit framing_detector(bool rtp) : rtp_(rtp) {}

    // Moves the score by one datagram's length; the framing now believed (true: RTP).
    bool observe(int length);
    bool rtp() const { return rtp_; }
    // Until the score reaches a limit, the framing of each packet sent alternates five and five.
    bool settled() const
    {
        const int score = score_.load();
        return score <= -kLimit || score >= kLimit;
    }
    bool next_send_is_rtp();

private:
    // Written by the receive thread, read by the sending thread.
    std::atomic<int> score_{0};
    std::atomic<bool> rtp_;
    int alternate_count_ = 0;  // sending thread only
};

}  // namespace quorvex
