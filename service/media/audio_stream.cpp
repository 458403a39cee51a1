/*
 * Holds what the call streams share: the parameters, their logging and the storing of a new far
 * end. The empty methods are defaults for streams without that feature.
 */
#include "service/media/audio_stream.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>

namespace quorvex {

audio_stream::audio_stream(const stream_param& p) : param(p)
{
    LOG_INFO << "audio stream construct " << param.to_string();
}

audio_stream::~audio_stream() { LOG_INFO << "audio stream destruct"; }

void audio_stream::start_quality_monitor(std::function<void(float)>) {}
void audio_stream::stop_quality_monitor() {}
void audio_stream::send_dtmf(int16_t) {}
void audio_stream::set_mute(bool) {}
// Reports 1 though nothing is recorded.
int audio_stream::start_local_record() { return 1; }

void audio_stream::set_remote_address(uint32_t ip, uint16_t port)
{
    param.remote_ip = ip;
    param.remote_port = port;
    LOG_INFO << "set audio stream remote address: " << ip_to_string(ip) << "@" << ntohs(port);
    // Comes last, so an override finds the new address in param.
    remote_address_changed();
}

}  // namespace quorvex
