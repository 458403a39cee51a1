/*
 * Carries the voice side of an outgoing call from its set-up message to the answer or the hang-up.
 * on_call_established starts a probe of the gateway's LAN address, and poll_lan_test waits for the
 * result, rebuilds the party list and hands over to set_up_media. That method picks the voice
 * path; where a server must reply first, the relay and route handlers carry on, and the paths with
 * a local stream meet in open_audio_stream. A release may clear new_call between two messages, so
 * the handlers that use it test it again.
 */
#include "service/actions/dial_pstn.h"

#include "service/actions/call_media.h"
#include "service/actions/caller_number_release.h"
#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/string_utils.h"
#include "service/foundation/time_texts.h"
#include "service/media/audio_stream.h"
#include "service/media/play_sound.h"
#include "service/protocol/recording_messages.h"
#include "service/protocol/route_select_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <utility>

// An outside call's voice: the parties, the gateway's LAN probe, the path, the stream, the ring-back
// tone, the callee's answer and the release of either party.

namespace quorvex {
namespace {

constexpr int32_t kRoleAgent = 1;
constexpr int32_t kRoleCallee = 2;
constexpr int32_t kRoleEstablished = 3;
constexpr const char* kRtp = "udp/rtp";

}  // namespace

// Rebuilds the connection list from nothing, so a second run leaves no duplicate parties.
// call_user_reply must already be set; a missing new_call just ends the method.
void dial_pstn::update_call_info()
{
    if (!new_call) {
        LOG_INFO << "dial_pstn::update_call_info new_call_ptr_ empty";
        return;
    }
    const SIPCCMsg_ACD_CallUserConf& user = *call_user_reply;
    const std::string& account = configuration->agentAccount;
    new_call->connections.clear();
    connection me;
    me.call_key = new_call->call_id;
    me.party_id = account;
    me.device.id = account;
    me.device.type = CallParty_Agent;
    me.role = kRoleAgent;
    new_call->connections.push_back(me);
    connection callee;
    callee.call_key = new_call->call_id;
    callee.party_id = user.userName.value_or("");
    callee.device.id = callee.party_id;
    callee.device.type = CallParty_VoiceGateWay;
    callee.device.ip = lan_ok ? user.lanIP : user.audioIP;
    callee.device.port = user.audioPort;
    callee.role = kRoleCallee;
    new_call->connections.push_back(callee);
    // Later messages are matched on this value: on_call_established and on_callee_answered ignore
    // a message whose userLineNo differs from it.
    new_call->remote = callee.party_id;
    if (user.audioIP != 0) configuration->lastCallUserAudioIp = user.audioIP;
}

QUORVEX_HANDLER(dial_pstn::on_call_established)
{
    auto message = decoded<SIPCCMsg_ACD_CallEstablished>(data, length);
    if (!message) return true;
    if (message->talkType != 0) {
        LOG_INFO << "非语音，忽略掉该信令";
        return true;
    }
    if (!new_call || !call_user_reply || new_call->remote != message->userLineNo) {
        LOG_INFO << "on_call_established !new_call_ptr_ || new_call_ptr_->remote_device_ != "
                    "call_established_->userLineNo";
        return true;
    }
    // A stored message marks the probe as started; a repeat let through here would start a second
    // polling chain.
    if (call_established) {
        LOG_INFO << "on_call_established repeated, ignored";
        return true;
    }
    // The message must be stored first: poll_lan_test makes its first check inside this call, and
    // if a result is ready set_up_media runs at once and reads call_established.
    call_established = std::move(message);
    start_lan_test();
    return true;
}

void dial_pstn::start_lan_test()
{
    const SIPCCMsg_ACD_CallUserConf& user = *call_user_reply;
    LOG_INFO << "开始本地网关测试. wanip: " << ip_to_string(user.audioIP) << ", lan_ip: " << ip_to_string(user.lanIP)
             << ", port: " << static_cast<unsigned int>(ntohs(user.audioPort));
    probes->check(user.audioIP, user.lanIP, user.audioPort);
    poll_lan_test(self());
}

// Asks for the probe result and, while there is none, schedules itself again after kProbePollMs.
// The shared pointer captured by the timer keeps the dial alive until the next round.
void dial_pstn::poll_lan_test(const std::shared_ptr<dial_pstn>& self)
{
    if (!self->armed() || self->cancel_requested()) return;
    bool has_result = false;
    bool answered = false;
    self->probes->get_result(self->call_user_reply->audioIP, has_result, answered);
    if (!has_result) {
        on_loop_after(self->owner()->loop, kProbePollMs, [self] { poll_lan_test(self); });
        return;
    }
    // The order matters: update_call_info reads lan_ok to choose the callee's address, and
    // set_up_media reads it to choose the path.
    self->lan_ok = answered;
    self->update_call_info();
    self->set_up_media();
}

// Takes the first path that applies: external audio, the gateway's LAN address, the route
// selector, the relay, then the gateway address through open_on_hand. The selector and relay
// branches return while a request is out, and on_route_select_conf or on_start_trans_conf goes on
// from there.
void dial_pstn::set_up_media()
{
    if (!call_established) {
        LOG_INFO << "call_established_ empty error!";
        end_code = 1;
        return try_finish();
    }
    const conf& c = *configuration;
    const server_endpoint text = text_chat_server(c);
    send_login_to_text(text.ip, text.port, get_transaction(), c.agentAccount);
    // Under hold the offer is not read, and params keeps the codec and transport flag it already
    // has.
    if (!under_hold) {
        const MediaInfoList& offer = call_established->mediaInfo;
        if (offer.Empty()) {
            params.rtp = false;
            params.cod = find_codec_descriptor("G729");
        } else {
            std::vector<std::string> transports;
            std::vector<std::string> codecs;
            offer.GetValues("p", transports);
            offer.GetValues("c", codecs);
            // Just the first value of each kind counts. A transport list that begins with udp/rtp
            // gives rtp = true, while one with udp/rtp only in second place gives false.
            params.rtp = !transports.empty() && transports.front() == kRtp;
            const std::string codec = codecs.empty() ? std::string() : codecs.front();
            params.cod = find_codec_descriptor(codec);
            if (std::string(params.cod.name) == "NULL") LOG_INFO << "非法的媒体信息，c=" << codec;
        }
    }
    // With external audio no local stream is made on this path: the recorder is told about the
    // call instead.
    if (external_audio) {
        const SIPCCMsg_Login_NotifyAgentLoginConf& notice = c.notifyAgentLoginConf;
        SIPCCMsg_Record_AgentRecordStart start;
        start.nSeq = record_sequence(*new_call);
        start.strInvokeID = new_call->call_id;
        start.strPresideAgentAccount = c.agentAccount;
        start.strOpTalkingAgentAccount = new_call->called;
        start.strStartTime = now_datetime_string();
        start.strRecServerSymbol = notice.strRecServerSymbol;
        start.strPresideAgentNickname = c.loginSucc.nickName;
        start.strOpTalkingAgentNickname = new_call->called;
        start.strManagerid = c.corpName;
        const server_endpoint recorder = record_server(c);
        send_record_start(recorder.ip, recorder.port, owner()->transport, start);
        new_call->attributes["recording"] = true;
        return;
    }
    const std::shared_ptr<CRouteSelector> selector = owner()->route_selector;
    const server_endpoint relay = data_trans_relay(c);
    if (lan_ok) {
        params.remote_ip = call_user_reply->lanIP;
        LOG_INFO << "网关本地ip直连有效.";
        open_audio_stream();
        return try_finish();
    }
    if (selector && selector->GetHoldSucc()) {
        if (!selector->SendRouteSelect(get_transaction(), call_established->userLineIp, params.remote_port, true, "")) {
            open_audio_stream();
            try_finish();
        }
        return;
    }
    if (relay.ip != 0 && relay.port != 0) {
        send_data_trans_start(relay.ip, relay.port, get_transaction(), c.agentAccount, call_established->userLineIp,
                              call_established->userLinePort);
        return;
    }
    open_on_hand();
    try_finish();
}

// No relay or route came: the stream goes to the gateway's public address.
void dial_pstn::open_on_hand()
{
    if (!call_user_reply || external_audio) return;
    // The LAN address still wins if the probe succeeded, as in update_call_info.
    params.remote_ip = lan_ok ? call_user_reply->lanIP : call_user_reply->audioIP;
    params.remote_port = call_user_reply->audioPort;
    open_audio_stream();
}

QUORVEX_HANDLER(dial_pstn::on_start_trans_conf)
{
    const auto reply = decoded<SIPCCMsg_DataTrans_StartTransConf>(data, length);
    if (!reply) return true;
    // A grant that arrives after the call ended, after a failure or when a stream already exists
    // is not used; try_finish still runs below.
    if (new_call && end_code != 1 && !new_call->get_audio_stream()) {
        new_call->attributes[call_key::kDataTransRes] =
            std::make_shared<data_trans_guard>(owner()->transport, ip, port, reply->channelIndex);
        params.remote_ip = configuration->loginSucc.transSererIp;
        params.remote_port = reply->port;
        open_audio_stream();
    } else {
        LOG_INFO << "dataTrans abort";
    }
    try_finish();
    return true;
}

// A true result leaves the rest to on_route_request_conf, which handles the grant. Otherwise the
// gateway address is used straight away.
QUORVEX_HANDLER(dial_pstn::on_route_select_conf)
{
    if (request_selected_route(*owner(), get_transaction(), data, length)) return true;
    open_on_hand();
    try_finish();
    return true;
}

QUORVEX_HANDLER(dial_pstn::on_route_request_conf)
{
    if (!new_call) return true;
    uint16_t granted = 0;
    // If there is no grant, open_on_hand takes over. A stream that already exists is not replaced
    // by that call, since open_audio_stream creates one only if the call has none.
    if (take_route_grant(*owner(), data, length, ip, granted) && !new_call->get_audio_stream()) {
        params.remote_ip = ip;
        params.remote_port = granted;
        new_call->attributes[call_key::kRouteSelectRes] =
            std::make_shared<route_select_guard>(owner()->transport, owner()->route_selector, ip, granted);
        open_audio_stream();
        return true;
    }
    open_on_hand();
    return true;
}

QUORVEX_HANDLER(dial_pstn::on_route_stop_conf) { return true; }

// Creates the stream if the call has none, checks it and opens it once. Returns 0 if the stream is
// open, also on a repeated call, and -1 with media_failed set if there is no call or no usable
// stream.
int32_t dial_pstn::open_audio_stream()
{
    if (!new_call) {
        media_failed = true;
        return -1;
    }
    if (!new_call->get_audio_stream()) create_audio_stream(params.remote_ip, params.remote_port);
    const std::shared_ptr<audio_stream> stream = new_call->get_audio_stream();
    if (!stream) {
        media_failed = true;
        return -1;
    }
    if (!stream_usable(*owner(), *stream)) {
        new_call->set_audio_stream(nullptr);
        media_failed = true;
        return -1;
    }
    // Without this test a second call would open the stream again and start another quality
    // monitor and another ring-back timer.
    if (stream_open) return 0;
    stream->open_stream(kModeTalking, 0, 0);
    stream_open = true;
    monitor_quality(*owner(), *stream);
    start_ringback();
    return 0;
}

void dial_pstn::create_audio_stream(uint32_t ip, uint16_t port)
{
    const conf& c = *configuration;
    // Works on a copy, so the changes to span and redundancy do not reach params.
    stream_param p = params;
    if (!p.rtp) {
        if (std::string(p.cod.name) == "ILBC") p.span = 60;
        p.redundancy = false;
    }
    p = relay_stream_params(p, c, ip, port);
    p.agent_id = c.agentAccount;
    if (p.rec_mode != kRecNone) {
        // The number goes through the same masking as in on_call_released, so bHidePhone also
        // governs what the file name shows.
        p.rec_file_base_name =
            "out_" + mask_phone_number(number_after_trunk(number), c.loginSucc.bHidePhone != 0) + "_" + new_call->call_id;
    }
    new_call->set_audio_stream(make_stream(p));
    owner()->notify_system_msg("<LC>STRING_WAIT_ANSWER</LC>");
}

// Needs new_call and its stream. Recording starts here unless record_on_dial is set, and agent
// 1001 gets the file 1001_out.wav.
void dial_pstn::connected_steps()
{
    const std::shared_ptr<audio_stream> stream = new_call->get_audio_stream();
    if (!record_on_dial) stream->start_local_record();
    if (configuration->notifyAgentLoginConf.bProcedure_CallOut != 0 && !media_failed)
        stream->start_play_agentid(configuration->agentAccount + "_out.wav");
    for (connection& c : new_call->connections) c.role = kRoleEstablished;
    owner()->notify_system_msg("<LC>STRING_CONNECT_SUCC</LC>");
    report(true);
}

QUORVEX_HANDLER(dial_pstn::on_callee_answered)
{
    const auto answer = decoded<SIPCCMsg_ACD_CallEstablished_Real>(data, length);
    if (!answer) return true;
    if (!new_call) {
        LOG_INFO << "new_call_ptr_ is empty!";
        return true;
    }
    if (new_call->remote != answer->userLineNo || established) {
        LOG_INFO << "on_calle_stablished_real !new_call_ptr_ || new_call_ptr_->remote_device_ != msg.userLineNo";
        return true;
    }
    // The number travels with the call: on_call_released reads it from the held call, not from the
    // dial's own field.
    new_call->pass_through_number = pass_through_number;
    established = true;
    play_sound(kSoundConnected);
    query_agent_state(under_hold ? TalkUnderHold : Talking);
    return true;
}

bool dial_pstn::ring_back_gateway() const
{
    if (!gateway_reply) return false;
    const std::vector<std::string>& names = ring_back_gateways();
    return std::find(names.begin(), names.end(), gateway_reply->gwName) != names.end();
}

void dial_pstn::start_ringback()
{
    if (!ring_back_gateway()) return;
    std::shared_ptr<dial_pstn> me = self();
    ring_back_timer = on_loop_after(owner()->loop, kRingBackFirstMs, [me] { on_ringback_tick(me); });
}

void dial_pstn::on_ringback_tick(const std::shared_ptr<dial_pstn>& self)
{
    // This timer has fired, so its id is cleared first; stop_ringback then does not cancel a spent
    // timer.
    self->ring_back_timer = 0;
    const int32_t state = self->owner()->agent_state;
    if (!self->armed() || self->cancel_requested() || (state != Dialing && state != DialUnderHold)) return;
    const std::shared_ptr<audio_stream> stream = self->new_call ? self->new_call->get_audio_stream() : nullptr;
    // Flowing media means the line carries its own sound, so the local tone is stopped and no
    // further tick is scheduled.
    if (stream && stream->is_media_flowing()) {
        play_sound(kSoundStop);
        return;
    }
    if (!self->ring_back_playing) {
        play_sound(kSoundRingBack);
        self->ring_back_playing = true;
    }
    self->ring_back_timer = on_loop_after(self->owner()->loop, kRingBackEveryMs, [self] { on_ringback_tick(self); });
}

void dial_pstn::stop_ringback()
{
    if (!ring_back_gateway()) return;
    play_sound(kSoundStop);
    if (ring_back_timer != 0) session_timers().cancel(ring_back_timer);
    ring_back_timer = 0;
}

// Sorts the released party into a member of the held call, a member of this dial, or neither,
// which is ignored. The held call is checked first, and its loss lets the dial go on as an
// ordinary one.
QUORVEX_HANDLER(dial_pstn::on_call_released)
{
    const auto release = decoded<SIPCCMsg_ACD_CallReleased>(data, length);
    if (!release) return true;
    agent& a = *owner();
    const std::string party = release->releasedParty.value_or("");
    if (release->talkType >= 1) {
        LOG_INFO << "text talk ended: " << release->chatTalkKey;
        return true;
    }
    if (held_call && held_call->find_connection(party) != nullptr) {
        // The caller number is given back before held_call is reset, since pass_through_number is
        // read from it.
        if (counts_caller_numbers(*configuration) && held_call->direction != 0) {
            LOG_INFO << "保持下外呼，被保持的客户挂机了。";
            const server_endpoint center = data_center_server(*configuration);
            send_calling_num_release(center.ip, center.port, get_transaction(), configuration->loginSucc.managerID,
                                     configuration->agentAccount, held_call->pass_through_number);
        }
        under_hold = false;
        held_call.reset();
        a.drop_held_call();
        query_agent_state(Dialing);
        return true;
    }
    // The empty test matters because update_call_info stores an empty party id when userName is
    // missing, and a release without a party would then match.
    if (new_call && !party.empty() && new_call->find_connection(party) != nullptr) {
        a.notify_system_msg("<LC>STRING_AND</LC> " +
                            mask_phone_number(number_after_trunk(number), configuration->loginSucc.bHidePhone != 0) +
                            "<LC>STRING_CALL_FINISH</LC>");
        new_call.reset();
        a.reset_call();
        // With the call gone and end_code at 1, a relay grant still on its way is dropped by
        // on_start_trans_conf.
        end_code = 1;
        released_by_callee = true;
        query_agent_state(kind_);
        return true;
    }
    LOG_INFO << "非当前通话消息，忽略";
    return true;
}

}  // namespace quorvex
