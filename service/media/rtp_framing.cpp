/*
 * Converts call audio between RTP and the counter form, and judges which one the far end uses. One
 * table drives both conversions, and each accepts only the exact length in the codec's row, which
 * keeps the copies inside the datagram. The detector turns received sizes into a score that
 * next_send_is_rtp() follows once it is settled.
 */
#include "service/media/rtp_framing.h"

#include "service/foundation/Logging.h"
#include "service/foundation/byte_order.h"

#include <cstring>

namespace quorvex {
namespace {

// rtp_size is 12 + payload_bytes, and counter_size at least 4 + payload_bytes: 72 and 64 for
// G729's 60 bytes. A new row must also fit kMaxConvertedSize.
constexpr framing_row kRows[] = {
    {"G729", 72, 64, 480, 18, 60},
    {"G729/20", 32, 24, 160, 18, 20},
    {"ILBC", 62, 56, 240, 102, 50},
    {"G711", 492, 484, 480, 8, 480},
    {"G711/20", 172, 164, 160, 8, 160},
};

constexpr uint8_t kRtpVersion2 = 0x80;
constexpr uint32_t kSequenceWrap = 65535;  // what the gateways expect, one short of 16 bits
constexpr int kRtpSizeG729 = 72;
constexpr int kCounterSizeG729 = 64;
constexpr int kAlternatePeriod = 10;
constexpr int kAlternateRtpShare = 5;

uint32_t get_be32(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

void put_be32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

const framing_row* find_framing(std::string_view codec)
{
    for (const framing_row& row : kRows) {
        if (row.codec == codec) return &row;
    }
    return nullptr;
}

int rtp_to_counter(std::string_view codec, const uint8_t* packet, int length, uint8_t* out)
{
    const framing_row* row = find_framing(codec);
    if (!row || length != row->rtp_size) return -1;
    // Bytes 4 to 7 hold the RTP timestamp; for G729, 4800 / 480 gives counter 10.
    const uint32_t counter = get_be32(packet + 4) / row->samples;
    put_le32(reinterpret_cast<char*>(out), counter);
    std::memcpy(out + kCounterSize, packet + kRtpHeaderSize, static_cast<size_t>(row->payload_bytes));
    const int filled = kCounterSize + row->payload_bytes;
    std::memset(out + filled, 0, static_cast<size_t>(row->counter_size - filled));  // iLBC's two spare bytes
    return row->counter_size;
}

int counter_to_rtp(std::string_view codec, const uint8_t* datagram, int length, uint8_t* out)
{
    const framing_row* row = find_framing(codec);
    if (!row || length != row->counter_size) return -1;
    const uint32_t counter = get_le32(reinterpret_cast<const char*>(datagram));
    // Counter 65534 gives sequence 65534, 65535 gives 0 and 65536 gives 1.
    const uint32_t sequence = counter % kSequenceWrap;
    out[0] = kRtpVersion2;
    out[1] = row->payload_type;
    out[2] = static_cast<uint8_t>(sequence >> 8);
    out[3] = static_cast<uint8_t>(sequence);
    put_be32(out + 4, counter * row->samples);
    put_be32(out + 8, 0);
    std::memcpy(out + kRtpHeaderSize, datagram + kCounterSize, static_cast<size_t>(row->payload_bytes));
    return row->rtp_size;
}

bool too_short_for_codec(std::string_view codec, int length)
{
    const framing_row* row = find_framing(codec);
    // Codecs without a row pass at any length.
    return row && codec != "ILBC" && length < row->counter_size;
}

bool framing_detector::observe(int length)
{
    // Other lengths leave the score alone, and at 0 the current framing stays. From score 2 in RTP
    // mode, two 64-byte datagrams reach 0 and the third switches.
    int score = score_.load();
    if (length == kRtpSizeG729 && score < kLimit) ++score;
    if (length == kCounterSizeG729 && score > -kLimit) --score;
    score_.store(score);
    if (score > 0 && !rtp_) {
        rtp_ = true;
        LOG_INFO << "保持下转移兼容判断为RTP模式";
    } else if (score < 0 && rtp_) {
        rtp_ = false;
        LOG_INFO << "保持下转移兼容判断为UDP模式";
    }
    return rtp_;
}

bool framing_detector::next_send_is_rtp()
{
    if (settled()) return rtp_;
    // Counted before the test: packets 1 to 4 go as RTP, 5 to 9 in counter form, 10 to 14 as RTP
    // again.
    ++alternate_count_;
    return alternate_count_ % kAlternatePeriod < kAlternateRtpShare;
}

}  // namespace quorvex
