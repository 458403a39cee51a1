#pragma once
// What the media path tells the call-quality capture of a call: every media packet sent and received,
// the capture's own probe replies found in the same flow, and hold and resume.

#include <functional>
#include <memory>

namespace quorvex {

class capture_info_adapter {
public:
    using packet_sink = std::function<void(const char* data, int length)>;

    virtual ~capture_info_adapter() = default;

    // Where the capture's own probes go: the call's flow. Cleared (null) before the stream goes.
    virtual void set_packet_sink(packet_sink) {}

    virtual void on_rtp_sent(const char* data, int length) = 0;
    virtual void on_rtp_received(const char* data, int length) = 0;
    virtual void on_rr_received(const char* data, int length) = 0;
    virtual void on_ssr_received(const char* data, int length) = 0;
    virtual void set_hold(int held) = 0;  // 1 held, 0 resumed
};

// Made once, when the call stream first becomes active: (packet size in bytes, payload bytes per packet).
using capture_factory = std::function<std::shared_ptr<capture_info_adapter>(int packet_size, int payload)>;

}  // namespace quorvex
