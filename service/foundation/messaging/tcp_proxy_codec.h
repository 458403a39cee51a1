#pragma once
// The frames of the TCP proxy. Each frame is a 20-byte header and one encoded message: "proxysnd"
// toward the proxy with the destination, "proxyrsp" from it with the server that sent the message.
// Header: the 8 letters, IPv4 address and port (network order), 2 unused bytes, the payload length
// (uint32, little-endian).

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvex {

class tcp_proxy_codec {
public:
    static constexpr size_t kHeaderSize = 20;
    // The longest payload taken from the proxy; a longer length is a decode error.
    static constexpr uint32_t kMaxPayload = 65536;
    static constexpr uint32_t kErrorLength = 0xFFFFFFFF;
    static constexpr uint32_t kErrorIp = 0xFFFFFFFF;
    static constexpr uint16_t kErrorPort = 0xFFFF;

    // (payload, length, address, port); a decode error comes as (null, kErrorLength, kErrorIp, kErrorPort).
    using frame_handler = std::function<void(const char*, uint32_t, uint32_t, uint16_t)>;
    using output = std::function<bool(const char*, size_t)>;  // false when nothing was queued

    tcp_proxy_codec(frame_handler on_frame, output out);

    // Writes one "proxysnd" frame to the output (destination in network order); the output's result.
    bool encode(const char* data, uint32_t length, uint32_t ip, uint16_t port) const;

    // Takes received bytes and hands on every complete frame. After a decode error everything is
    // discarded until reset: nothing after a broken header can be trusted.
    void decode(const char* data, size_t length);

    // The connection is gone: the rest of what was received is discarded. May be called by the
    // frame handler.
    void halt();
    // Forgets buffered bytes and any error, for a new connection. Not from inside the frame handler.
    void reset();

private:

    frame_handler on_frame_;
    output out_;
    std::vector<char> buffer_;  // received bytes not yet handed on
    std::atomic<bool> failed_{false};  // halt may come from any thread
};

}  // namespace quorvex
