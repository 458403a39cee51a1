/*
 * Wraps outgoing messages in proxy frames and cuts the received byte stream back into messages.
 * decode collects bytes in buffer_ until a frame is complete and hands it to on_frame_; a broken
 * header or halt sets failed_, which stops decoding until reset.
 */
#include "service/foundation/messaging/tcp_proxy_codec.h"

#include "service/foundation/byte_order.h"

#include <cstring>

namespace quorvex {

namespace {

constexpr char kSendMagic[] = "proxysnd";
constexpr char kReceiveMagic[] = "proxyrsp";
constexpr size_t kMagicSize = 8;
constexpr size_t kIpOffset = 8;
constexpr size_t kPortOffset = 12;
constexpr size_t kLengthOffset = 16;

}  // namespace

tcp_proxy_codec::tcp_proxy_codec(frame_handler on_frame, output out)
    : on_frame_(std::move(on_frame)), out_(std::move(out))
{
}

bool tcp_proxy_codec::encode(const char* data, uint32_t length, uint32_t ip, uint16_t port) const
{
    std::vector<char> frame(kHeaderSize + length, 0);
    std::memcpy(frame.data(), kSendMagic, kMagicSize);
    std::memcpy(frame.data() + kIpOffset, &ip, sizeof ip);
    std::memcpy(frame.data() + kPortOffset, &port, sizeof port);
    put_le32(frame.data() + kLengthOffset, length);
    if (length > 0) std::memcpy(frame.data() + kHeaderSize, data, length);
    return out_(frame.data(), frame.size());
}

void tcp_proxy_codec::decode(const char* data, size_t length)
{
    if (failed_) return;
    buffer_.insert(buffer_.end(), data, data + length);
    size_t at = 0;
    while (!failed_ && buffer_.size() - at >= kHeaderSize) {
        const char* header = buffer_.data() + at;
        const uint32_t payload = get_le32(header + kLengthOffset);
        if (std::memcmp(header, kReceiveMagic, kMagicSize) != 0 || payload > kMaxPayload) {
            failed_ = true;
            on_frame_(nullptr, kErrorLength, kErrorIp, kErrorPort);
            break;
        }
        // An incomplete frame waits for the next call: of 50 bytes, a first frame of 30 is handed
        // on and the other 20 are kept.
        if (buffer_.size() - at - kHeaderSize < payload) break;
        uint32_t ip = 0;
        uint16_t port = 0;
        std::memcpy(&ip, header + kIpOffset, sizeof ip);
        std::memcpy(&port, header + kPortOffset, sizeof port);
        // The pointer leads into buffer_ and holds only during the call, so the handler must copy
        // what it keeps.
        on_frame_(header + kHeaderSize, payload, ip, port);
        at += kHeaderSize + payload;
    }
    if (failed_) {
        // Emptied here and not in halt, which may run on another thread or inside the handler
        // while the buffer is in use.
        buffer_.clear();
        return;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
}

void tcp_proxy_codec::halt() { failed_ = true; }

void tcp_proxy_codec::reset()
{
    buffer_.clear();
    failed_ = false;
}

}  // namespace quorvex
