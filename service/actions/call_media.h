#pragma once
// What the call actions share about a call's media: whether a made stream can be used, its
// quality monitor, relay parameters, the route selector's answers, relay grants and the recording
// server's sequence of a call.

#include "service/media/stream_param.h"
#include "service/protocol/conf.h"
#include "service/session/server_ports.h"
#include "service/session/transaction.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvex {

class agent;
class audio_stream;
class gw_hb_checker;
class local_call;

// False for a stream the engine could not set up: no device tells the desktop, and the error is logged.
bool stream_usable(agent& owner, const audio_stream& stream);

// The agent hears the stream's loss rate for as long as both live.
void monitor_quality(agent& owner, audio_stream& stream);

// The parameters of a stream to a relay at ip:port (network order), through the configured audio proxy.
stream_param relay_stream_params(stream_param p, const conf& c, uint32_t ip, uint16_t port);

// The route selector's list for a route selection: true when a route request went out for it.
bool request_selected_route(agent& owner, const std::shared_ptr<transaction>& t, const char* data, int32_t length);

// The route selector's grant of a route request from ip (network order): true with its port.
bool take_route_grant(agent& owner, const char* data, int32_t length, uint32_t ip, uint16_t& granted_port);

// A relay grant counts only after its request, only from the relay asked and only the first time:
// its holder stops the channel when replaced, so a repeat must never replace a live one.
bool takes_grant(const char* what, const server_endpoint& asked, bool granted, uint32_t ip, uint16_t port);

// done(answered) on the agent's loop once the probe of the gateway wan_ip (network order) ends,
// through a 0 ms timer as every timer of an action: true when the gateway's LAN address answered.
void when_gateway_probed(agent& owner, gw_hb_checker& probes, uint32_t wan_ip, std::function<void(bool)> done);

// The recording server of the login (port in network order).
server_endpoint record_server(const conf& c);
// The sequence of the call's recording holder; 0 without one.
int32_t record_sequence(const local_call& call);
// The next recording sequence of a held call, stored back into it.
int32_t next_record_seq(local_call& held);

// The key of a call's recording sequence.
constexpr const char* kRecordSeq = "record_seq";

}  // namespace quorvex
