/*
 * Ties one engine to one call: construction starts the engine and creates its single session,
 * packet events are passed on to that engine, and its probes travel back through a sink that can
 * be replaced while the call runs.
 */
#include "service/media/capture/capture_engine_adapter.h"

namespace quorvex {

capture_engine_adapter::capture_engine_adapter(const capture_identity& id, uint32_t report_ip, uint16_t report_port,
                                               capture_timing timing, CCaptureEngine::clock now)
    : engine_(timing, std::move(now))
{
    engine_.start();
    session_key_ = engine_.create_session(id, report_ip, report_port,
                                          [this](const char* data, int length) { send_packet(data, length); });
}

capture_engine_adapter::~capture_engine_adapter()
{
    // Comes before stop(), which closes the socket the report is sent through.
    engine_.leave_talking(session_key_);
    engine_.stop();
}

void capture_engine_adapter::set_packet_sink(packet_sink sink)
{
    const std::lock_guard<std::mutex> hold(sink_mutex_);
    sink_ = std::move(sink);
}

void capture_engine_adapter::send_packet(const char* data, int length)
{
    // Held during the call, so set_packet_sink waits for a running sink to return; a sink must not
    // call set_packet_sink itself.
    const std::lock_guard<std::mutex> hold(sink_mutex_);
    if (sink_) sink_(data, length);
}

void capture_engine_adapter::on_rtp_sent(const char*, int) { engine_.on_rtp_sent(session_key_); }
void capture_engine_adapter::on_rtp_received(const char*, int) { engine_.on_rtp_received(session_key_); }
void capture_engine_adapter::on_rr_received(const char* data, int) { engine_.on_rr_received(session_key_, data); }
void capture_engine_adapter::on_ssr_received(const char* data, int length) { engine_.on_ssr_received(data, length); }
void capture_engine_adapter::set_hold(int held) { engine_.set_hold(session_key_, held != 0); }

}  // namespace quorvex
