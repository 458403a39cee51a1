/*
 * Takes an internal call from the ACD's arrival announcement to an open voice stream. The
 * announcement gives the peer's address and codec offer and starts the LAN test; the test reply
 * opens a local stream and tells the peer its port, and the peer's own port notice then puts that
 * stream into talking mode. A relay or smart route grant stores its address and calls open_media()
 * again, which picks the path from what has arrived so far: route first, then relay, then LAN.
 * Handlers that settle the path set media_ready and call advance(), while media_failed marks a
 * stream that cannot be used.
 */
#include "service/actions/dial_agent.h"

#include "service/actions/call_media.h"
#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/media/audio_stream.h"
#include "service/protocol/gateway_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/transmit_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"

#include <arpa/inet.h>

#include <string>
#include <utility>
#include <vector>

// How the voice between the two agents finds its way (the LAN, a relay, a smart route) and how the
// call's stream is made, switched and opened.

namespace quorvex {
namespace {

constexpr int32_t kRolePeerAnswered = 2;
constexpr int32_t kMediaAudio = 2;
constexpr int32_t kMediaSeq = 2;
constexpr int32_t kIlbcPacking = 50;
// The all-ones address, which inet_addr also returns for text it cannot parse. try_relay() treats
// it like 0, as no relay configured.
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
constexpr const char* kRelayStarted = "已开始中转， 放弃直连";
// Compared with the peer's offer as exact text, so "g711" or "G711/30" counts as unknown and falls
// back to ILBC.
const char* const kKnownCodecs[] = {"ILBC", "ISAC", "G729", "G729/20", "G711", "G711/20"};

}  // namespace

// Peer messages carry no proof of their sender: only the address the ACD announced for this call
// counts, so another host cannot steer the call's voice.
bool dial_agent::from_announced_peer(uint32_t ip, uint16_t port) const
{
    // Address and port must both match, so a message from another socket on the peer's own host is
    // refused as well.
    return arrived && arrived->lanIP == ip && arrived->lanMainSockPort == port;
}

// arrived has to be stored before the helpers run, since update_peer_party() and choose_codec()
// both read it without a check.
QUORVEX_HANDLER(dial_agent::on_call_arrive_to_agent)
{
    auto arrival = decoded<SIPCCMsg_ACD_CallArriveToAgent>(data, length);
    if (!arrival) return true;
    // The first announcement stays: a second one would replace the address that
    // from_announced_peer() compares with in the middle of the call.
    if (arrived) {
        LOG_INFO << "on_call_arrive_to_agent 已收到，不再处理";
        return true;
    }
    arrived = std::move(arrival);
    LOG_TRACE << message_to_string(*arrived);
    update_peer_party();
    send_agent_test_net(arrived->lanIP, arrived->lanMainSockPort, get_transaction(), configuration->agentAccount);
    choose_codec();
    return true;
}

// Needs arrived and own_call to be set. The connection is still filed under the old
// own_call->remote, so that name is replaced last; changing it first would make the lookup search
// for the new name.
void dial_agent::update_peer_party()
{
    const std::string peer = arrived->get_agent_id();
    if (connection* c = own_call->find_connection(own_call->remote)) {
        c->party_id = peer;
        c->device.id = peer;
        c->device.type = client_target ? CallParty_CClient : CallParty_Agent;
        c->device.ip = arrived->lanIP;
        c->device.port = 0;
        c->device.second_port = arrived->lanMainSockPort;
        c->role = kRolePeerAnswered;
    }
    own_call->remote = peer;
}

// Takes just the first "p" and the first "c" value of the offer. With p "udp/rtp" and c "G729/20"
// followed by "ILBC", rtp becomes true and the codec G729/20; the second choice is not looked at.
void dial_agent::choose_codec()
{
    const MediaInfoList& offer = arrived->mediaInfo;
    if (offer.Empty()) {
        params.cod = find_codec_descriptor("ILBC");
        params.rtp = false;
        LOG_INFO << "对方是一个旧的客户端。这里是否要判断对方是不是保持下而选择不同的编码？";
        return;
    }
    std::vector<std::string> transports;
    std::vector<std::string> codecs;
    offer.GetValues("p", transports);
    offer.GetValues("c", codecs);
    params.rtp = !transports.empty() && transports.front() == "udp/rtp";
    const std::string codec = codecs.empty() ? std::string() : codecs.front();
    for (const char* known : kKnownCodecs) {
        if (codec != known) continue;
        params.cod = find_codec_descriptor(codec);
        return;
    }
    // The transport falls back together with the codec: an unknown codec offered with "udp/rtp"
    // still ends as ILBC without RTP.
    params.cod = find_codec_descriptor("ILBC");
    params.rtp = false;
    LOG_INFO << "非法的媒体信息，c=" << codec;
}

QUORVEX_HANDLER(dial_agent::on_agent_test_net_conf)
{
    auto reply = decoded<SIPCCMsg_Client_AgentTestNetConf>(data, length);
    if (!reply) return true;
    test_net_conf = std::move(reply);
    LOG_TRACE << message_to_string(*test_net_conf);
    if (relay_attempts != 0) {
        LOG_INFO << kRelayStarted;
        return true;
    }
    // Each path on which open_media() returns non-zero has set media_failed, so advance() can see
    // the failure.
    if (open_media() != 0) {
        advance();
        return true;
    }
    // The local port exists only once open_media() has made the stream, so the notice to the peer
    // has to follow it.
    if (stream) send_lan_port_apprize(arrived->lanIP, arrived->lanMainSockPort, owner()->transport, stream->get_local_port(), 0);
    return true;
}

// The sender is the announced peer (see from_announced_peer), so the announced address stays the
// stream's far end.
QUORVEX_HANDLER(dial_agent::on_lan_port_apprize)
{
    // Checked before decoding, unlike in the test reply: a late notice leaves lan_apprize unset,
    // and open_media() cannot turn back to the LAN because of it.
    if (relay_attempts != 0) {
        LOG_INFO << kRelayStarted;
        return true;
    }
    auto apprize = decoded<SIPCCMsg_Client_LanPortApprize>(data, length);
    if (!apprize) return true;
    lan_apprize = std::move(apprize);
    LOG_TRACE << message_to_string(*lan_apprize);
    media_ready = true;
    // The result is not needed here, because a failure reaches advance() through media_failed.
    open_media();
    advance();
    return true;
}

QUORVEX_HANDLER(dial_agent::on_transmit_request_conf)
{
    auto reply = decoded<SIPCCMsg_Trans_TransmitRequestConf>(data, length);
    if (!reply) return true;
    // Has to come before transmit_conf is assigned: it is told whether a grant is already held,
    // and after the assignment that would be true for the first grant too.
    if (!takes_grant("transmit grant", transmit_asked, transmit_conf != nullptr, ip, port)) return true;
    transmit_conf = std::move(reply);
    LOG_TRACE << message_to_string(*transmit_conf);
    // The guard sits in the call's attributes, so the relay grant is tied to the life of the call
    // and not to this action.
    if (own_call)
        own_call->attributes[call_key::kTransmitRes] = std::make_shared<transmit_guard>(owner()->transport, ip, port, own_call->call_id);
    media_ready = true;
    open_media();
    advance();
    return true;
}

QUORVEX_HANDLER(dial_agent::on_route_select_conf)
{
    // A true result leaves media_ready alone and the dial goes on waiting; false settles the media
    // question without a new stream.
    if (request_selected_route(*owner(), get_transaction(), data, length)) return true;
    media_ready = true;
    advance();
    return true;
}

QUORVEX_HANDLER(dial_agent::on_route_request_conf)
{
    // route_ip is 0 until a grant succeeds, so it doubles as the repeat check. A failed grant
    // leaves it at 0.
    if (route_ip != 0) {
        LOG_INFO << "route grant repeated, the first grant is kept";
        return true;
    }
    uint16_t granted = 0;
    if (!take_route_grant(*owner(), data, length, ip, granted)) {
        LOG_INFO << "智能路由失败";
        media_ready = true;
        advance();
        return true;
    }
    route_ip = ip;
    route_port = granted;
    // Two ports are in play: the guard keeps the one the message came from, while the stream goes
    // to the granted one.
    if (own_call) {
        own_call->attributes[call_key::kRouteSelectRes] =
            std::make_shared<route_select_guard>(owner()->transport, owner()->route_selector, ip, port);
    }
    media_ready = true;
    if (open_media() != 0) {
        media_failed = true;
        return true;
    }
    advance();
    return true;
}

QUORVEX_HANDLER(dial_agent::on_route_stop_conf) { return true; }

// The peer did not answer the LAN test in time: the voice goes through a relay.
void dial_agent::try_relay()
{
    LOG_INFO << "尝试中转";
    // Counted before anything is sent, because the LAN handlers test this counter to ignore
    // answers that come after the switch to a relay.
    ++relay_attempts;
    const conf& c = *configuration;
    const std::string call_id = own_call ? own_call->call_id : std::string();
    const std::string peer = own_call ? own_call->remote : target;
    const server_endpoint relay = transmit_relay(c);
    const server_endpoint to = client_target ? area_code_server(c) : acd_server(c);
    send_media_request(to.ip, to.port, get_transaction(), kMediaAudio, kMediaSeq, call_id, peer,
                       client_target ? c.agentAccount : std::string(), client_target ? relay.ip : 0,
                       client_target ? relay.port : 0);
    const std::shared_ptr<CRouteSelector> selector = owner()->route_selector;
    // A ready route selector takes precedence over the configured relay, so transmit_asked stays
    // unset on this path.
    if (selector && selector->GetHoldSucc()) {
        selector->SendRouteSelect(get_transaction(), 0, 0, false, call_id);
        return;
    }
    if (relay.ip == 0 || relay.ip == kNoAddress || relay.port == 0) {
        LOG_INFO << "中转设置错误";
        // Without a usable relay no further reply is due, so the media question is closed here to
        // let the dial move on.
        media_ready = true;
        advance();
        return;
    }
    SIPCCMsg_Trans_TransmitRequest request;
    request.callID = call_id;
    request.nSeq = 1;
    request.strPresideAgentAccount = c.agentAccount;
    request.strCodec = std::string(params.cod.name);
    request.bOldFormat = 1;
    // An ILBC request carries 50 here, and the other codecs carry 0.
    request.PackedSize = request.strCodec == "ILBC" ? kIlbcPacking : 0;
    request.audioStreamDescription.Add("p", params.rtp ? "udp/rtp" : "udp");
    request.audioStreamDescription.Add("c", std::string(params.cod.name));
    if (c.notifyAgentLoginConf.cIsAgentRecord != 0 && record_server_ip != 0 && record_port != 0) {
        request.cIsAgentRecord = 1;
        request.ulRecServerIP = record_server_ip;
        request.nRecServerPort = record_port;
    } else {
        LOG_WARN << "因为没有开启录音功能或录音端口申请未成功，所以本次通话没有录音";
        request.cIsAgentRecord = 0;
        request.ulRecServerIP = 0;
        request.nRecServerPort = 0;
    }
    // Recorded before sending, since the grant is checked against this endpoint.
    transmit_asked = relay;
    send_transmit_request(relay.ip, relay.port, get_transaction(), request);
}

// Called again after each media reply, and picks the path anew from the stored fields. A route
// needs both address and port; one with port 0 falls through to the relay or the LAN. Returns 0
// even when no stream exists yet, and -1 with media_failed set when a stream cannot be used.
int dial_agent::open_media()
{
    if (route_ip != 0 && route_port != 0) {
        // The direct stream goes first: drop_stream() clears the shared stream pointer, so in the
        // other order it would throw away the new relay stream.
        direct_open.turn_off([this] {
            LOG_DEBUG << "切换为智能中转方式，关闭直连流";
            drop_stream();
        });
        relay_open.turn_on([this] {
            LOG_DEBUG << "打开流(智能路由中转)";
            open_relay_stream(route_ip, route_port);
        });
    } else if (transmit_conf) {
        direct_open.turn_off([this] {
            LOG_DEBUG << "切换为中转方式，关闭直连方式打开的流";
            drop_stream();
        });
        relay_open.turn_on([this] {
            LOG_DEBUG << "打开流(普通中转)";
            open_relay_stream(transmit_asked.ip, transmit_conf->audioPort);
        });
    } else {
        if (test_net_conf) {
            direct_open.turn_on([this] {
                open_direct_stream();
                LOG_DEBUG << "打开流(直连)";
            });
        }
        // Stays 0 when the callback below does not run, which counts as success.
        int lan_result = 0;
        if (lan_apprize && direct_open.is_on()) {
            lan_open.turn_on([this, &lan_result] {
                lan_result = open_lan_stream(arrived->lanIP, lan_apprize->lanAudioPort, record_server_ip, record_port);
            });
        }
        if (lan_result != 0) return -1;
    }
    if (stream && !stream_usable(*owner(), *stream)) {
        media_failed = true;
        return -1;
    }
    const int32_t state = static_cast<int32_t>(owner()->agent_state);
    // Once the agent is talking, a stream not yet in talking mode is opened. On the LAN it needs
    // the peer's port set; on a relay the far end already came with its parameters.
    if ((state == Talking || state == TalkUnderHold) && stream && stream->mode != kModeTalking) {
        const int opened = lan_apprize && !transmit_conf
                               ? open_lan_stream(arrived->lanIP, lan_apprize->lanAudioPort, record_server_ip, record_port)
                               : open_replay_stream();
        if (opened != 0) return -1;
    }
    return 0;
}

// Runs before the peer's port is known, because the local port has to be sent to the peer first.
// open_lan_stream() sets the far end later.
void dial_agent::open_direct_stream()
{
    stream = make_stream(params);
    if (own_call) own_call->set_audio_stream(stream);
}

void dial_agent::open_relay_stream(uint32_t ip, uint16_t port)
{
    params = relay_stream_params(params, *configuration, ip, port);
    stream = make_stream(params);
    if (own_call) own_call->set_audio_stream(stream);
}

// The far end is set before the stream opens. Recording needs both address and port, so a 0 in
// either opens the call without it.
int dial_agent::open_lan_stream(uint32_t ip, uint16_t port, uint32_t rec_ip, uint16_t rec_port)
{
    if (!stream) {
        LOG_INFO << "open_lan_stream() audio_stream_ empty";
        media_failed = true;
        return -1;
    }
    if (!stream_usable(*owner(), *stream)) {
        media_failed = true;
        return -1;
    }
    stream->set_remote_address(ip, port);
    stream->open_stream(kModeTalking, 0, 0);
    monitor_quality(*owner(), *stream);
    if (rec_ip != 0 && rec_port != 0) stream->open_rec_stream(rec_ip, rec_port);
    return 0;
}

// Sets no far end and starts no recording stream: the relay request has already carried the
// recorder's address.
int dial_agent::open_replay_stream()
{
    if (!stream) {
        LOG_INFO << "open_replay_stream() audio_stream_ empty";
        media_failed = true;
        return -1;
    }
    if (!stream_usable(*owner(), *stream)) {
        media_failed = true;
        return -1;
    }
    stream->open_stream(kModeTalking, 0, 0);
    monitor_quality(*owner(), *stream);
    return 0;
}

// Both references are cleared, as the call would otherwise keep the old stream alive.
void dial_agent::drop_stream()
{
    stream.reset();
    if (own_call) own_call->set_audio_stream(nullptr);
}

}  // namespace quorvex
