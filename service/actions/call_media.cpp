/*
 * Free helpers that call actions share for the media side of a call: judging and watching an audio
 * stream, obtaining a relay port, numbering recordings and passing on a gateway probe's result.
 * They keep no state of their own; what they read or change lives in the agent, its route selector
 * or the call's attributes. For a relay, request_selected_route() turns the selection answer into
 * a request to a node, and take_route_grant() later reads the port from the confirmation.
 */
#include "service/actions/call_media.h"

#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/foundation/net_helpers.h"
#include "service/media/audio_stream.h"
#include "service/protocol/route_select_messages.h"
#include "service/session/agent.h"
#include "service/session/decode_message.h"
#include "service/session/local_call.h"
#include "service/session/session_timers.h"

#include <arpa/inet.h>

#include <utility>
#include <vector>

namespace quorvex {

namespace {

// The words the agent reads for what happened to the sound device in a call.
std::string sound_device_words(audio_stream::sound_device_news news)
{
    // There is no default label, so a compiler can warn when a new kind of news lacks a case.
    // cannot_open leaves the switch and shares the final return.
    switch (news) {
    case audio_stream::sound_device_news::stopped: return "<LC>STRING_SOUND_DEVICE_STOPPED</LC>";
    case audio_stream::sound_device_news::back: return "<LC>STRING_SOUND_DEVICE_BACK</LC>";
    case audio_stream::sound_device_news::none_found: return "<LC>STRING_DECICE_NOTFOUND</LC>";
    case audio_stream::sound_device_news::cannot_open: break;
    }
    return "<LC>STRING_OPEN_DEVICE_FAIL</LC>";
}

}  // namespace

bool stream_usable(agent& owner, const audio_stream& stream)
{
    if (stream.init_result == kInitOk) return true;
    // Only a missing device is told to the agent. Other failures are just logged, yet both give
    // false.
    if (stream.init_result == kInitNoDevice) owner.notify_system_msg("<LC>STRING_DECICE_NOTFOUND</LC>");
    LOG_INFO << "exception !!!!  audio_stream_ will be reset.erorr_code = " << stream.init_result;
    return false;
}

void monitor_quality(agent& owner, audio_stream& stream)
{
    // The callbacks hold the agent weakly, so the stream does not keep it alive and news that
    // comes after it is gone is dropped.
    std::weak_ptr<agent> weak = owner.weak_from_this();
    stream.on_sound_device = [weak](audio_stream::sound_device_news news) {
        if (auto a = weak.lock()) a->notify_system_msg(sound_device_words(news));
    };
    stream.start_quality_monitor([weak](float rate) {
        if (auto a = weak.lock()) a->on_audio_lost_rate(rate);
    });
}

stream_param relay_stream_params(stream_param p, const conf& c, uint32_t ip, uint16_t port)
{
    // p is a copy, so the caller's parameters stay as they were and can serve for another relay.
    p.remote_ip = ip;
    p.remote_port = port;
    p.proxy_ip = c.loginSucc.audioproxyip;
    p.proxy_port = c.loginSucc.audioproxyport;
    return p;
}

bool request_selected_route(agent& owner, const std::shared_ptr<transaction>& t, const char* data, int32_t length)
{
    const auto answer = decoded<SIPCCMsg_RouteSelect_RouteSelectConf>(data, length);
    // The local shared_ptr keeps the selector alive through both calls, even if the agent's own
    // pointer is replaced meanwhile.
    const std::shared_ptr<CRouteSelector> selector = owner.route_selector;
    uint32_t node_ip = 0;
    uint16_t node_port = 0;
    std::vector<route_node> rest;
    // The order matters: answer and selector are tested before either is dereferenced, and nothing
    // is sent unless the selector accepts the answer and fills in the node.
    if (!answer || !selector || !selector->OnRouteSelectConf(*answer, node_ip, node_port, rest)) return false;
    selector->SendRouteRequest(t, node_ip, node_port, std::move(rest));
    return true;
}

bool take_route_grant(agent& owner, const char* data, int32_t length, uint32_t ip, uint16_t& granted_port)
{
    const auto confirmation = decoded<SIPCCMsg_RouteSelect_RouteRequestConf>(data, length);
    const std::shared_ptr<CRouteSelector> selector = owner.route_selector;
    return confirmation && selector && selector->OnRouteRequestConf(*confirmation, ip, granted_port);
}

// Only tests, and changes nothing: granted is a copy, so the caller must set its own flag after a
// true result. With a relay asked, its first grant gives true; the same message again, now with
// granted true, gives false.
bool takes_grant(const char* what, const server_endpoint& asked, bool granted, uint32_t ip, uint16_t port)
{
    if (asked.ip == 0) {
        LOG_WARN << what << " not asked for ignored, ip: " << ip_to_string(ip);
        return false;
    }
    if (!is_from(asked, ip, port)) {
        LOG_WARN << what << " not from the relay asked ignored, ip: " << ip_to_string(ip)
                 << ", port: " << static_cast<unsigned int>(ntohs(port));
        return false;
    }
    if (granted) {
        LOG_INFO << what << " repeated, the first grant is kept";
        return false;
    }
    return true;
}

server_endpoint record_server(const conf& c)
{
    // The configured port is in host order and is swapped to network order here. On a
    // little-endian machine 8000 (0x1F40) becomes 0x401F.
    return {c.agentRecServerIP, htons(static_cast<uint16_t>(c.notifyAgentLoginConf.agentRecServerPort))};
}

int32_t record_sequence(const local_call& call)
{
    const auto guard = call.attributes.find(call_key::kRecordServerRes);
    // The type is compared first because any_cast by value throws on a mismatch. A missing entry,
    // another type and a null guard each give 0.
    if (guard == call.attributes.end() || guard->second.type() != typeid(std::shared_ptr<record_guard>)) return 0;
    const auto holder = std::any_cast<std::shared_ptr<record_guard>>(guard->second);
    return holder ? holder->sequence() : 0;
}

int32_t next_record_seq(local_call& held)
{
    int32_t seq = 0;
    const auto found = held.attributes.find(kRecordSeq);
    // An absent entry, or one of another type, leaves seq at 0, so the first number is 1 and the
    // next call gives 2.
    if (found != held.attributes.end() && found->second.type() == typeid(int32_t)) seq = std::any_cast<int32_t>(found->second);
    held.attributes[kRecordSeq] = ++seq;
    return seq;
}

void when_gateway_probed(agent& owner, gw_hb_checker& probes, uint32_t wan_ip, std::function<void(bool)> done)
{
    // The callback captures the loop pointer and not the agent, so it does not need the agent to
    // exist when the probe ends, but the loop must.
    ipccmsg_loop* loop = owner.loop;
    probes.when_done(wan_ip, [loop, done = std::move(done)](bool has_result, bool lan_answered) {
        if (!has_result) LOG_INFO << "gateway probe ended without a result: using the public address";
        // Without a result lan_answered is disregarded: (false, true) still gives done(false).
        // done is handed to the loop with a delay of 0 rather than called directly from the
        // probe's callback.
        const bool answered = has_result && lan_answered;
        on_loop_after(loop, 0, [done, answered] { done(answered); });
    });
}

}  // namespace quorvex
