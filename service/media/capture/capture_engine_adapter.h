#pragma once
// The capture of one call stream: what the media path reports goes to its engine's one session, the
// SR probes go out through the stream, and its end reports the call's figures.

#include "service/media/capture/CCaptureEngine.h"
#include "service/media/capture_info_adapter.h"

#include <mutex>

namespace quorvex {

class capture_engine_adapter : public capture_info_adapter {
public:
    // Report address in network order.
    capture_engine_adapter(const capture_identity& id, uint32_t report_ip, uint16_t report_port,
                           capture_timing timing = {}, CCaptureEngine::clock now = nullptr);
    // Ends talking (figures and report), then stops the engine.
    ~capture_engine_adapter() override;

    void set_packet_sink(packet_sink sink) override;
    void on_rtp_sent(const char* data, int length) override;
    void on_rtp_received(const char* data, int length) override;
    void on_rr_received(const char* data, int length) override;
    void on_ssr_received(const char* data, int length) override;
    void set_hold(int held) override;

    void send_packet(const char* data, int length);
    int32_t session_key() const { return session_key_; }
    CCaptureEngine& engine() { return engine_; }

private:
    std::mutex sink_mutex_;
    packet_sink sink_;
    CCaptureEngine engine_;  // after the sink: its threads are gone before the sink goes
    int32_t session_key_ = 0;
};

}  // namespace quorvex
