/*
 * Chooses between a relay, a selected route and a direct connection for a delivered call's audio,
 * then makes and opens the stream for that choice. decide_path either settles the path itself or
 * sends a request, and the reply handlers store what was granted and report through path_decided.
 * open_media reads those stored results in a fixed order of preference, so a handler has to store
 * its result before it calls path_decided. start_media adds the switch to talking mode once the
 * agent is talking.
 */
#include "service/actions/answer_call.h"

#include "service/actions/call_media.h"
#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/media/audio_stream.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/route_select_messages.h"
#include "service/session/agent_states.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

#include <utility>

// How the voice of a delivered call reaches the agent, and the making and opening of its stream.

namespace quorvex {
namespace {

constexpr int32_t kMiniProgramClient = 3;
constexpr int32_t kIlbcPacking = 50;

}  // namespace

// A call that is neither from a C client nor from a gateway is left undecided here: a later port
// report, media request or grant settles it.
void answer_call::decide_path()
{
    const SIPCCMsg_ACD_CallDelivered& d = *delivered;
    if (d.callerType == CallParty_CClient) {
        // The client's kind and relay ride in the call's extension record.
        if (d.callExt.clientKind == kMiniProgramClient) {
            params.audio_cache_limit = true;
            LOG_INFO << "通话对端是小程序，使用高缓冲";
        } else {
            params.audio_cache_limit = false;
        }
        // Both address and port are needed. If either is 0, no request goes out and the path
        // counts as decided, so the call does not wait for a grant that cannot come.
        if (d.callExt.videoIp != 0 && d.callExt.videoPort != 0) {
            // Set before request_transmit(), which reads both as the destination and as the peer
            // whose grant will count.
            relay_ip = d.callExt.videoIp;
            relay_port = d.callExt.videoPort;
            request_transmit();
            video.request_transmit(media_type, get_transaction(), relay_ip, relay_port, call->call_id);
        } else {
            media_decided = true;
            LOG_INFO << "c端呼叫的中转参数异常";
        }
        return;
    }
    if (!is_gateway_call()) return;
    if (configuration->loginType == kLoginTypeBoundPhone) {
        media_decided = true;
        return;
    }
    // Order of preference for a gateway call: data-trans relay, direct LAN, route selector, then
    // the gateway's announced address. With a data-trans relay configured, a call goes through it
    // even when lan_ok is true.
    const server_endpoint data_trans = data_trans_relay(*configuration);
    const uint16_t gateway_port = params.rtp ? d.audioRtpPort : d.audioPort;
    if (data_trans.ip != 0 && data_trans.port != 0) {
        data_trans_asked = data_trans;
        send_data_trans_start(data_trans.ip, data_trans.port, get_transaction(), configuration->agentAccount,
                              d.audioIP, gateway_port);
        return;
    }
    if (lan_ok) {
        LOG_INFO << "网关本地ip直连有效.";
        path_decided();
        return;
    }
    const std::shared_ptr<CRouteSelector> selector = owner()->route_selector;
    if (selector && selector->GetHoldSucc()) {
        // A false return settles the path at once without a route, so open_media uses the
        // gateway's own address. Otherwise the route replies settle it.
        if (!selector->SendRouteSelect(get_transaction(), d.audioIP, gateway_port, true, "")) {
            path_decided();
        }
        return;
    }
    LOG_INFO << "没有配置中转服务器,直接走网关";
    path_decided();
}

// Needs relay_ip, relay_port, the codec in params and the call record to be set already.
void answer_call::request_transmit()
{
    SIPCCMsg_Trans_TransmitRequest request;
    request.nSeq = 1;
    request.cIsAgentRecord = 0;
    request.ulRecServerIP = 0;
    request.nRecServerPort = 0;
    // ILBC sends 50, and a codec of another name sends 0.
    request.PackedSize = params.cod.name == "ILBC" ? kIlbcPacking : 0;
    request.bOldFormat = 1;
    request.audioStreamDescription = media_description();
    request.strCodec = std::string(params.cod.name);
    request.callID = call->call_id;
    // A later request overwrites this, so once another relay has been asked, a reply from the
    // earlier one no longer matches.
    transmit_asked = {relay_ip, relay_port};
    send_transmit_request(relay_ip, relay_port, get_transaction(), request);
}

QUORVEX_HANDLER(answer_call::on_media_request)
{
    const auto request = decoded<SIPCCMsg_ACD_MediaRequest>(data, length);
    if (!request) return true;
    if (media_type == kTalkVideo) {
        LOG_INFO << "异常,c端呼叫席间视频通话，不应该走这个逻辑！";
        return true;
    }
    // Set before either request goes out: from here on answer_test_net and on_lan_port_apprize
    // give up the direct path, even while the relay's reply is still awaited.
    relay_started = true;
    const std::shared_ptr<CRouteSelector> selector = owner()->route_selector;
    if (selector && selector->GetHoldSucc()) {
        selector->SendRouteSelect(get_transaction(), 0, 0, false, call->call_id);
        return true;
    }
    const server_endpoint relay = transmit_relay(*configuration);
    // Address and port fall back separately: a request with an address but port 0 uses that
    // address with the configured port.
    relay_ip = request->transmitServerIP != 0 ? request->transmitServerIP : relay.ip;
    relay_port = request->transmitServerPort != 0 ? request->transmitServerPort : relay.port;
    request_transmit();
    return true;
}

// The path is known: the call goes on to open its media.
void answer_call::path_decided()
{
    media_decided = true;
    advance();
}

// A relay took the call's voice: the call record holds the relay until the call ends.
void answer_call::relay_granted(const char* key, any holder)
{
    owner()->notify_system_msg("<LC>STRING_TRANS_SUCC</LC>");
    // Stored before path_decided(), so the relay is already held when the call goes on to open its
    // media.
    call->attributes[key] = std::move(holder);
    path_decided();
}

// The voice and the video requests to the relay get answers of one kind: the answer's call id tells
// which it answers (an answer without one answers the voice).
void answer_call::clear_transmit_request(const char* data, int32_t length)
{
    SIPCCMsg_Trans_TransmitRequestConf answer;
    if (!decode_into(data, length, answer)) return;
    const bool for_video = answer.get_call_id().find(video_process::kVideoPrefix) != std::string::npos;
    const std::shared_ptr<transaction>& t = get_transaction();
    for (const auto& [request, timer] : t->pending()) {
        const auto* asked = dynamic_cast<const SIPCCMsg_Trans_TransmitRequest*>(request->message.get());
        // Requests of other types may be pending too; the cast gives null for them and they are
        // skipped.
        if (!asked) continue;
        const bool video_request = asked->get_call_id().find(video_process::kVideoPrefix) != std::string::npos;
        if (video_request == for_video) {
            // One answer clears at most one request, and the loop must not go on after the
            // removal.
            t->remove_pending(request);
            return;
        }
    }
}

QUORVEX_HANDLER(answer_call::on_transmit_request_conf)
{
    // Video looks at the reply first, because both kinds decode to the same type and a video
    // answer taken further down would count as the voice grant.
    if (video.on_transmit_conf(owner()->transport, data, length, ip, port, *call)) {
        advance();
        return true;
    }
    auto reply = decoded<SIPCCMsg_Trans_TransmitRequestConf>(data, length);
    if (!reply) return true;
    if (!takes_grant("transmit grant", transmit_asked, transmit_conf != nullptr, ip, port)) return true;
    // A non-null transmit_conf marks the grant as taken and makes open_media choose the relay, so
    // it is set only after takes_grant accepts the sender.
    transmit_conf = std::move(reply);
    relay_granted(call_key::kTransmitRes, std::make_shared<transmit_guard>(owner()->transport, ip, port, call->call_id));
    return true;
}

QUORVEX_HANDLER(answer_call::on_data_trans_start_conf)
{
    auto reply = decoded<SIPCCMsg_DataTrans_StartTransConf>(data, length);
    if (!reply) return true;
    if (!takes_grant("data-trans grant", data_trans_asked, data_trans_conf != nullptr, ip, port)) return true;
    data_trans_conf = std::move(reply);
    // The reply has been moved from by now, so the channel index is read from data_trans_conf.
    relay_granted(call_key::kDataTransRes,
                  std::make_shared<data_trans_guard>(owner()->transport, ip, port, data_trans_conf->channelIndex));
    return true;
}

QUORVEX_HANDLER(answer_call::on_route_select_conf)
{
    if (!request_selected_route(*owner(), get_transaction(), data, length)) path_decided();
    return true;
}

QUORVEX_HANDLER(answer_call::on_route_request_conf)
{
    // A non-zero route_ip means a route is held. Its guard was built for that address and port, so
    // the three must stay together.
    if (route_ip != 0) {
        LOG_INFO << "route grant repeated, the first grant is kept";
        return true;
    }
    uint16_t granted = 0;
    if (take_route_grant(*owner(), data, length, ip, granted)) {
        route_ip = ip;
        route_port = granted;
        call->attributes[call_key::kRouteSelectRes] =
            std::make_shared<route_select_guard>(owner()->transport, owner()->route_selector, route_ip, route_port);
    }
    // Reached without a grant as well: route_ip then stays 0 and open_media falls back to the next
    // path.
    path_decided();
    return true;
}

QUORVEX_HANDLER(answer_call::on_route_stop_conf) { return true; }

QUORVEX_HANDLER(answer_call::on_rec_info)
{
    decoded<SIPCCMsg_ACD_RecInfo2Client>(data, length);
    return true;
}

QUORVEX_HANDLER(answer_call::on_record_query_port_conf)
{
    const auto reply = decoded<SIPCCMsg_Record_AgentRecordQueryPortConf>(data, length);
    if (!reply) return true;
    // Kept in network order: on a little-endian machine 8000 (0x1F40) is stored as 0x401F. Until
    // this reply the port is 0 and open_stream opens no recording stream.
    record_port = htons(static_cast<uint16_t>(reply->nPort));
    return true;
}

QUORVEX_HANDLER(answer_call::on_agent_test_net)
{
    auto test = decoded<SIPCCMsg_Client_AgentTestNet>(data, length);
    if (!test) return true;
    test_net = std::move(test);
    test_net_from = {ip, port};
    // The direct stream needs the call's codec: a test before the choice is answered once it is made.
    if (!codec_chosen) {
        LOG_INFO << "network test before the codec choice kept for later";
        return true;
    }
    answer_test_net();
    return true;
}

void answer_call::answer_test_net()
{
    if (relay_started) {
        LOG_INFO << "已开始中转， 放弃直连";
        return;
    }
    const auto [ip, port] = test_net_from;
    send_agent_test_net_conf(ip, port, owner()->transport, configuration->agentAccount);
    // A false result comes from open_stream, which has set stream_failed by then; no port is
    // announced in that case.
    if (!start_media()) {
        advance();
        return;
    }
    // The local port is known only once the stream exists, so this report comes last. start_media
    // can also succeed without a stream.
    if (stream) send_lan_port_apprize(ip, port, owner()->transport, stream->get_local_port(), 0);
}

// The peer's audio address is the one the ACD announced; a report from anywhere else only says
// which port to use there.
QUORVEX_HANDLER(answer_call::on_lan_port_apprize)
{
    auto apprize = decoded<SIPCCMsg_Client_LanPortApprize>(data, length);
    if (!apprize) return true;
    lan_apprize = std::move(apprize);
    if (relay_started) {
        LOG_INFO << "已开始中转， 放弃直连";
        return true;
    }
    if (ip != delivered->lanIP) {
        LOG_WARN << "LanPortApprize from " << ip_to_string(ip) << ", not the announced "
                 << ip_to_string(delivered->lanIP) << "; the announced address is kept";
    }
    path_decided();
    return true;
}

stream_param answer_call::relay_params(uint32_t remote_ip, uint16_t remote_port) const
{
    stream_param p = relay_stream_params(params, *configuration, remote_ip, remote_port);
    p.agent_id = configuration->agentAccount;
    p.redundancy = false;
    p.send_heart_beat = false;
    // Caller 1001 with call id 77 gives "in_1001_77".
    if (p.rec_mode != kRecNone) p.rec_file_base_name = "in_" + call->calling + "_" + call->call_id;
    return p;
}

void answer_call::drop_stream()
{
    stream.reset();
    // The call was handed the stream too, so it has to be cleared there as well.
    call->set_audio_stream(nullptr);
}

// True means that nothing failed, not that a stream exists: with no route, grant or network test,
// stream can stay empty.
bool answer_call::open_media()
{
    const SIPCCMsg_ACD_CallDelivered& d = *delivered;
    if (is_gateway_call()) {
        // The stream is made once and then reused, so the address picked on the first pass stays;
        // a route granted later does not move it.
        if (!stream) {
            stream_param p = relay_params(0, 0);
            // relay_params switches these two off; a gateway call takes its own settings back.
            p.send_heart_beat = params.send_heart_beat;
            p.redundancy = params.redundancy;
            if (route_ip != 0) {
                p.remote_ip = route_ip;
                p.remote_port = route_port;
            } else if (data_trans_conf) {
                p.remote_ip = configuration->loginSucc.transSererIp;
                p.remote_port = data_trans_conf->port;
            } else {
                p.remote_ip = lan_ok ? d.lanIP : d.audioIP;
                p.remote_port = params.rtp ? d.audioRtpPort : d.audioPort;
            }
            stream = make_stream(p);
        }
        call->set_audio_stream(stream);
        return open_stream(kModeHeld);
    }
    if (route_ip != 0) {
        // The direct stream is dropped before the routed one is made, since both use the same
        // stream member.
        direct_open.turn_off([this] {
            LOG_DEBUG << "切换为智能中转方式，关闭直连流";
            drop_stream();
        });
        // Starts true so that a turn_on that does not run its callback reports success and leaves
        // the present stream alone.
        bool ok = true;
        relay_open.turn_on([this, &ok] {
            LOG_DEBUG << "打开流(智能路由方式)";
            stream = make_stream(relay_params(route_ip, route_port));
            call->set_audio_stream(stream);
            ok = open_stream(kModeHeld);
        });
        return ok;
    }
    if (transmit_conf) {
        direct_open.turn_off([this] {
            LOG_DEBUG << "切换为中转方式    关闭直连方式打开的流";
            drop_stream();
        });
        bool ok = true;
        relay_open.turn_on([this, &ok] {
            LOG_DEBUG << "打开流(中转方式)";
            // The address is the one the request went to; only the port comes from the grant.
            stream = make_stream(relay_params(relay_ip, transmit_conf->audioPort));
            call->set_audio_stream(stream);
            ok = open_stream(kModeHeld);
        });
        return ok;
    }
    if (test_net) {
        // The direct stream is only made here, not opened. start_media opens it when the agent is
        // talking.
        direct_open.turn_on([this] {
            LOG_DEBUG << "打开流(直连方式)";
            stream_param p = params;
            p.agent_id = configuration->agentAccount;
            p.redundancy = false;
            p.send_heart_beat = false;
            p.keep_alive = false;
            if (p.rec_mode != kRecNone) p.rec_file_base_name = "in_" + call->calling + "_" + call->call_id;
            stream = make_stream(p);
            call->set_audio_stream(stream);
        });
    }
    // The port report may arrive before the network test, so the destination waits until the
    // direct stream is on.
    if (lan_apprize && direct_open.is_on()) {
        direct_destination.turn_on([this] {
            LOG_DEBUG << "设置语音流目的地址(直连方式)";
            if (stream) stream->set_remote_address(delivered->lanIP, lan_apprize->lanAudioPort);
        });
    }
    return true;
}

bool answer_call::start_media()
{
    if (!open_media()) return false;
    const int32_t state = owner()->agent_state;
    // In other agent states the stream stays as open_media left it, and that counts as success.
    if (!stream || (state != Talking && state != OpTalking)) return true;
    if (!open_stream(kModeTalking)) return false;
    monitor_quality(*owner(), *stream);
    if (is_gateway_call() && configuration->notifyAgentLoginConf.bProcedure_CallIn != 0)
        stream->start_play_agentid(configuration->agentAccount + ".wav");
    return true;
}

// Each failure sets stream_failed as well as returning false, and nothing here clears it again.
bool answer_call::open_stream(int mode)
{
    if (!stream) {
        stream_failed = true;
        LOG_INFO << "open_stream() audio_stream_ empty";
        return false;
    }
    if (!stream_usable(*owner(), *stream)) {
        stream_failed = true;
        return false;
    }
    stream->open_stream(mode, 0, 0);
    if (record_port != 0) stream->open_rec_stream(record_server_ip, record_port);
    return true;
}

}  // namespace quorvex
