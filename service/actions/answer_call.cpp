/*
 * Takes a delivered call from ringing to talking. start() records the call, waits for the gateway
 * probe, then picks a codec, tells the caller's server and rings. Going off-hook or the
 * auto-answer timer sends the answer; an establishment message then leads to asking the ACD for
 * the agent's state. Replies and time-outs lead to advance(), which starts the media and finishes
 * once the path, a video request if there is one, and the talking state are settled. The steps
 * share call, params, answer_stage and state_asked; record_call() must come before the steps that
 * use call.
 */
#include "service/actions/answer_call.h"

#include "platform/tick_count.h"
#include "service/actions/call_media.h"
#include "service/actions/call_senders.h"
#include "service/actions/capture_factory.h"
#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/string_utils.h"
#include "service/foundation/time_texts.h"
#include "service/media/audio_stream.h"
#include "service/media/media_negotiation.h"
#include "service/media/play_sound.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/recording_messages.h"
#include "service/session/agent_states.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"

#include <arpa/inet.h>

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTollRefused = 11;
constexpr int16_t kInfoRefused = 26;
constexpr int16_t kInfoCallData = 32;
constexpr int16_t kInfoSkillGroup = 5;
constexpr int32_t kRoleAgent = 2;
constexpr int32_t kRoleOther = 1;
constexpr int32_t kRoleEstablished = 3;
constexpr const char* kRtp = "udp/rtp";
constexpr const char* kUdp = "udp";
// Stands for no agreed codec; choose_codec() replaces it with a fixed fallback before params is
// used.
constexpr const char* kNullCodec = "NULL";

// The first configured value that the offer also holds; empty when none.
std::string first_shared(const std::vector<std::string>& configured, const std::vector<std::string>& offered)
{
    // The configured order decides, not the order of the offer: configured G729, ILBC against
    // offered ILBC, G729 gives G729.
    for (const std::string& c : configured) {
        for (const std::string& o : offered) {
            if (c == o) return c;
        }
    }
    return {};
}

}  // namespace

answer_call::answer_call(action_user* user, agent* owner, conf* config, std::string name,
                         std::shared_ptr<transport_client> transport,
                         std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered_call)
    : action(user, owner, std::move(name), std::move(transport)),
      ticks([] { return static_cast<uint32_t>(platform::tick_count()); }),
      make_stream([this](const stream_param& p) {
          // The capture factory is made when a stream is, not here, so it gets the call id known
          // by then, or an empty one when no call has been recorded.
          return make_audio_stream_rtp_with_capture(p, make_capture_factory(*configuration, call ? call->call_id : ""));
      }),
      configuration(config),
      delivered(std::move(delivered_call))
{
    // Both ticks start equal, so rang_long() is false until a cancel moves the second one.
    created_tick = last_cancel_tick = ticks();
    configuration->dialSetting.do_rand();
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = configuration->notifyAgentLoginConf;
    record_server_ip = inet_addr(notice.strAgentRecServerIP.c_str());
    // An empty address is stored as 0, whatever inet_addr makes of an empty text.
    if (notice.strAgentRecServerIP.empty()) record_server_ip = 0;
    const server_endpoint relay = transmit_relay(*configuration);
    relay_ip = relay.ip;
    relay_port = relay.port;
    // The agent hears when a call cannot be recorded, not only the log.
    std::weak_ptr<agent> weak_owner = owner->weak_from_this();
    // The callback holds the agent weakly: stored in params, it neither keeps the agent alive nor
    // touches one that is gone.
    params.on_record_error = [weak_owner](const std::string& why) {
        if (const std::shared_ptr<agent> a = weak_owner.lock()) a->notify_system_msg(why);
    };
}

answer_call::~answer_call()
{
    // A timer still running has no one left to answer for; 0 means that none is set.
    if (auto_answer_timer != 0) session_timers().cancel(auto_answer_timer);
}

bool answer_call::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                             const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    // Returning true reports the message as handled, so one that fails the check ends here and
    // reaches no handler.
    if (!from_call_server(*configuration, msg_class, msg_type, ip, port)) return true;
    // While video is asked for, a relay confirmation goes through clear_transmit_request() and
    // then directly to the message map, passing by action::on_message.
    if (msg_class == Class_Transmit && msg_type == Type_Trans_TransmitRequestConf && video.asked()) {
        clear_transmit_request(data, length);
        return ipccmsg_target::on_message(transport, msg_class, msg_type, data, length, ip, port);
    }
    return action::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

const message_map* answer_call::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_DataTrans, Type_DataTrans_StartTransConf, &answer_call::on_data_trans_start_conf),
        map_row(Class_Client, Type_Client_AgentTestNet, &answer_call::on_agent_test_net),
        map_row(Class_Client, Type_Client_LanPortApprize, &answer_call::on_lan_port_apprize),
        map_row(Class_Transmit, Type_Trans_TransmitRequestConf, &answer_call::on_transmit_request_conf),
        map_row(Class_FuncCall, dispidActionOffHook, &answer_call::on_off_hook),
        map_row(Class_UState, Type_UState_CallEstablished, &answer_call::on_ustate_call_established),
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &answer_call::on_agent_query_state_conf),
        map_row(Class_ACD, Type_ACD_RecInfo2Client, &answer_call::on_rec_info),
        map_row(Class_ACD, Type_ACD_MediaRequest, &answer_call::on_media_request),
        map_row(Class_ACD, Type_ACD_CallEstablished, &answer_call::on_acd_call_established),
        map_row(Class_ACD, Type_ACD_SetClientAgentState, &answer_call::on_set_client_agent_state),
        map_row(Class_AgentRecord, Type_Record_AgentRecordQueryPortConf, &answer_call::on_record_query_port_conf),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteSelectConf, &answer_call::on_route_select_conf),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteRequestConf, &answer_call::on_route_request_conf),
        map_row(Class_RouteSelect, Type_RouteSelect_RouteStopConf, &answer_call::on_route_stop_conf),
        map_end(),
    };
    // The table is static and shared by all instances, which works because its rows name member
    // functions and no object.
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

// Works only while a shared_ptr owns the action, so it cannot be used in the constructor.
std::shared_ptr<answer_call> answer_call::self()
{
    return std::static_pointer_cast<answer_call>(shared_from_this());
}

// Decides which fields of the delivered message describe the other side: the user line's number
// and address for a gateway call, the caller's name otherwise.
bool answer_call::is_gateway_call() const { return delivered->callerType == 2 || delivered->callerType == 5; }

// Compares whole seconds and leaves the limit itself out: a cancel 9,999 ms after creation counts
// as 9 seconds.
bool answer_call::rang_long() const { return (last_cancel_tick - created_tick) / 1000 > kLongRingSeconds; }

void answer_call::start()
{
    set_timeout(kTimeoutMs);
    // A refusal ends the action before record_call(), so it sets no active call and sends no
    // ringing message.
    if (configuration->loginSucc.extraValue3 == kTollRefused) {
        owner()->notify_event_user_login_info(kInfoRefused, "");
        failed();
        return;
    }
    record_call();
    probe_gateway_lan();
}

void answer_call::cancel(any reason)
{
    // Taken before the base class acts on the cancel, so that rang_long() already measures up to
    // this moment. A later cancel overwrites it.
    last_cancel_tick = ticks();
    action::cancel(std::move(reason));
}

// Builds the call object that the later steps read and change: the agent's own connection first,
// then the other side's, then the attributes. The agent holds the same object, so what is filled
// in after set_active_call() is seen there too.
void answer_call::record_call()
{
    const SIPCCMsg_ACD_CallDelivered& d = *delivered;
    const std::string& account = configuration->agentAccount;
    media_type = d.talkType;
    std::string caller;
    std::string callee;
    std::string private_data;
    int unused = 0;
    split_caret_record(d.uuiData.value_or(""), caller, callee, private_data, unused);

    std::string called = callee;
    // The called number is what follows the first caret, or the first colon when there is no
    // caret: "12^8001" and "12:8001" both give "8001", and a text with neither is kept whole. The
    // callee attribute below keeps the full text.
    size_t mark = callee.find('^');
    if (mark == std::string::npos) mark = callee.find(':');
    if (mark != std::string::npos) called = callee.substr(mark + 1);
    // The displayed caller is the caller's name when original data came along, else the number,
    // masked if the login hides phone numbers. The unmasked number stays in caller and goes into
    // the attributes.
    const std::string calling =
        !d.originalData.empty() ? d.callerName.value_or("") : mask_phone_number(caller, configuration->loginSucc.bHidePhone != 0);

    call = std::make_shared<local_call>();
    owner()->set_active_call(call);
    const bool gateway = is_gateway_call();
    call->local = account;
    call->remote = gateway ? d.userLineNo : d.callerName.value_or("");
    call->call_id = d.callID.value_or("");
    call->call_type = gateway ? PSTN_CALL : AGENT_CALL;
    // Tests the beginning of the text only: "OutDial,..." gives 1, the same word further on gives
    // 0.
    call->direction = d.originalData.rfind("OutDial", 0) == 0 ? 1 : 0;
    call->calling = calling;
    call->called = called;

    connection me;
    me.call_key = d.callID.value_or("");
    me.party_id = account;
    me.device.id = account;
    me.device.type = CallParty_Agent;
    me.role = kRoleAgent;
    call->connections.push_back(me);

    connection other;
    other.call_key = d.callID.value_or("");
    other.role = kRoleOther;
    if (gateway) {
        other.party_id = d.userLineNo;
        other.device.type = CallParty_VoiceGateWay;
        // A first address: gateway_probed() replaces it with the LAN address when the gateway
        // answers there.
        other.device.ip = d.userLineIP;
        other.device.port = d.audioPort;
        other.device.second_port = d.userLinePort;
    } else {
        other.party_id = d.callerName.value_or("");
        other.device.type = d.callerType == CallParty_CClient ? CallParty_CClient : CallParty_Agent;
    }
    other.device.id = other.party_id;
    call->connections.push_back(other);

    call->attributes[call_key::kCallerId] = caller;
    call->attributes[call_key::kCalleeId] = callee;
    call->attributes[call_key::kPrivateData] = private_data;
    // Stored as one character with the value 1 or 0, not the digit '1' or '0'; a reader of this
    // attribute has to compare the byte.
    call->attributes[call_key::kIsAcdCall] = std::string(1, static_cast<char>(d.bIsFromDept ? 1 : 0));
    call->attributes[call_key::kCallPartyType] = d.callerType;
    call->attributes[call_key::kComSymbol] = d.comSymbol;
    call->attributes[call_key::kGwAreaCode] = d.gwPartNo;
    call->attributes[call_key::kDeliveredMsg] = delivered;
    // The gateway of this call is the one the next outside dial, a transfer notice, a conference and
    // a listen-in name.
    if (d.userLineIP != 0) configuration->lastCallUserAudioIp = d.userLineIP;

    // Ties a text message sent from this call to its id. For a CallParty_CClient caller the sender
    // keeps what it held before, and only a gateway call supplies a number, the unmasked one.
    if (d.callerType != CallParty_CClient) {
        CSendSMSForTemplate& sms = owner()->sms_sender;
        sms.sms_direction = "1";
        sms.sms_invoke_id = call->call_id;
        if (gateway) sms.sms_callee_id = caller;
    }
}

// Starts the check and then looks for its result at once, since an answer for this gateway may
// already be known.
void answer_call::probe_gateway_lan()
{
    const SIPCCMsg_ACD_CallDelivered& d = *delivered;
    LOG_INFO << "开始本地网关测试. wanip: " << ip_to_string(d.audioIP) << ", lan_ip: " << ip_to_string(d.lanIP)
             << ", port: " << static_cast<unsigned int>(ntohs(d.audioPort));
    probes->check(d.audioIP, d.lanIP, d.audioPort);
    on_gateway_probe(self());
}

void answer_call::on_gateway_probe(const std::shared_ptr<answer_call>& self)
{
    // The action may have ended or been cancelled before this runs; then nothing more is set up.
    if (!self->armed() || self->cancel_requested()) return;
    bool has_result = false;
    bool answered = false;
    self->probes->get_result(self->delivered->audioIP, has_result, answered);
    if (has_result) {
        gateway_probed(self, answered);
        return;
    }
    // The callback carries a shared pointer, so the action stays alive while it waits for the
    // probe.
    when_gateway_probed(*self->owner(), *self->probes, self->delivered->audioIP,
                        [self](bool lan_answered) { gateway_probed(self, lan_answered); });
}

void answer_call::gateway_probed(const std::shared_ptr<answer_call>& self, bool answered)
{
    // Checked again because time may have passed since the wait began, and a cancelled action must
    // not start to ring.
    if (!self->armed() || self->cancel_requested()) return;
    self->lan_ok = answered;
    if (self->is_gateway_call()) {
        // The other side is found by call->remote, which record_call() set to the same user line
        // number as that connection's party id.
        connection* remote = self->call->find_connection(self->call->remote);
        if (remote != nullptr) {
            // A LAN answer means the gateway can be reached there directly; without one the line's
            // own address is used.
            remote->device.ip = answered ? self->delivered->lanIP : self->delivered->userLineIP;
            LOG_INFO << "remote_con->device.ip update";
        }
    }
    self->set_up_media();
}

// Settles params.rtp and params.cod from the caller's offer. A gateway call with a configured
// description follows the configured order; other calls leave the choice to choose_transport and
// the free choose_codec function. When no codec comes out of that, or the offer is empty, the
// fallback at the end applies.
void answer_call::choose_codec()
{
    const MediaInfoList& offer = delivered->mediaInfo;
    const bool gateway = is_gateway_call();
    std::string codec = kNullCodec;
    if (!offer.Empty()) {
        std::vector<std::string> transports;
        std::vector<std::string> codecs;
        offer.GetValues("p", transports);
        offer.GetValues("c", codecs);
        const MediaInfoList& wanted = configuration->notifyAgentLoginConf.audioStreamDescription;
        if (!gateway || wanted.Empty()) {
            params.rtp = choose_transport(transports) == kRtp;
            // The qualified name is needed: inside the class, the member of the same name hides
            // the free function.
            codec = quorvex::choose_codec(codecs, !gateway);
        } else {
            std::vector<std::string> wanted_transports;
            std::vector<std::string> wanted_codecs;
            wanted.GetValues("p", wanted_transports);
            wanted.GetValues("c", wanted_codecs);
            const std::string t = first_shared(wanted_transports, transports);
            const std::string c = first_shared(wanted_codecs, codecs);
            // Transport and codec are matched separately, but both must match. If the codec is
            // shared and the transport is not, codec stays NULL and params.rtp is set by the
            // fallback.
            if (!t.empty() && !c.empty()) {
                params.rtp = t == kRtp;
                codec = c;
                LOG_INFO << "使用指定顺序的audioStreamDescription,匹配优先级成功";
            } else {
                LOG_INFO << "使用指定顺序的audioStreamDescription,但匹配优先级失败";
            }
        }
    }
    params.cod = find_codec_descriptor(codec);
    // The descriptor's own name is tested too, so a codec text that leads to the NULL descriptor
    // also gets the fallback. Only a gateway call can turn on sip_phone_media, and the transport
    // then follows it: RTP with the SIP phone, plain UDP without. A gateway call gets G729,
    // another call ILBC.
    if (params.cod.name == kNullCodec || codec == kNullCodec) {
        sip_phone_media = gateway && (configuration->loginSucc.calloutByIAD != 0 ||
                                      !configuration->notifyAgentLoginConf.primary_username.empty());
        params.rtp = sip_phone_media;
        params.cod = find_codec_descriptor(gateway ? "G729" : "ILBC");
    }
}

// Names just the one transport and codec chosen, so it is right only after choose_codec().
MediaInfoList answer_call::media_description() const
{
    MediaInfoList list;
    list.Add("p", params.rtp ? kRtp : kUdp);
    list.Add("c", std::string(params.cod.name));
    return list;
}

// Picks the server that the ringing and answer messages go to, by the kind of caller. Both
// messages use it, so they reach the same server as long as its configuration stays the same.
void answer_call::caller_server(uint32_t& ip, uint16_t& port) const
{
    server_endpoint server;
    switch (delivered->callerType) {
    case CallParty_User:
    case CallParty_VoiceGateWay:
        server = user_state_server(*configuration);
        break;
    case CallParty_Agent:
    case CallParty_Department:
    case CallParty_WebPstnAgent:
    case CallParty_CClient:
        server = acd_server(*configuration);
        break;
    case CallParty_KeyWord:
        server = guide_server(*configuration);
        break;
    // An unlisted caller type leaves the address and port of a default server_endpoint.
    default:
        break;
    }
    ip = server.ip;
    port = server.port;
}

// The codec comes first because the recording query and the ringing message both carry its
// description. The caller's server is told before the agent, and the state becomes Ringing before
// an auto-answer can be set.
void answer_call::set_up_media()
{
    choose_codec();
    codec_chosen = true;
    const MediaInfoList description = media_description();
    call->attributes[kRecordSeq] = int32_t{0};
    const SIPCCMsg_Login_NotifyAgentLoginConf& notice = configuration->notifyAgentLoginConf;
    // Configured in host order, sent in network order.
    const uint16_t record_server_port = htons(static_cast<uint16_t>(notice.agentRecServerPort));
    if (sip_phone_media) {
        send_record_query_port(record_server_ip, record_server_port, owner()->transport, call->calling, 0,
                               call->call_id, description);
        // The guard lives in the call's attributes, so it is held as long as they are and not just
        // for this function.
        call->attributes[call_key::kRecordServerRes] = std::make_shared<record_guard>(
            owner()->transport, record_server_ip, record_server_port, call->call_id, 0, configuration->agentAccount);
    }
    const std::string local = get_local_ip(configuration->loginSucc.acdServerIP);

    SIPCCMsg_Client_AgentCallReceived received;
    // INADDR_NONE stands for a local address that could not be found.
    received.lanIp = local.empty() ? INADDR_NONE : inet_addr(local.c_str());
    received.mediaInfo = description;
    received.talkType = media_type;
    received.recordMode = configuration->loginSucc.recModel;
    received.agentID = configuration->agentAccount;
    received.nickName = configuration->loginSucc.nickName;
    received.agentExtNo = configuration->loginSucc.agentPhoneNo;
    received.theOtherParty = delivered->callerName;
    uint32_t ip = 0;
    uint16_t port = 0;
    caller_server(ip, port);
    send_agent_call_received(ip, port, owner()->transport, received);

    notify_ringing();
    owner()->set_agent_state(Ringing);
    play_sound(kSoundRing);
    decide_path();
    if (test_net) answer_test_net();
    // When the steps above have already ended the action, no auto-answer timer may be set for it.
    if (outcome_reported()) return;

    ini_file ini;
    if (ini.get_bool("OutDialMode", "AutoOffhook")) {
        // The timer holds the action weakly, so a pending auto-answer does not keep a finished one
        // alive.
        std::weak_ptr<answer_call> weak = self();
        ipccmsg_loop* loop = owner()->loop;
        auto_answer_timer = on_loop_after(loop, kAutoAnswerMs, [weak] {
            if (auto a = weak.lock()) {
                // Cleared before answering, so that neither the off-hook handler nor the
                // destructor cancels a timer that has already fired.
                a->auto_answer_timer = 0;
                a->answer();
            }
        });
    }
}

void answer_call::notify_ringing()
{
    const SIPCCMsg_ACD_CallDelivered& d = *delivered;
    const bool hide = configuration->loginSucc.bHidePhone != 0;
    agent& a = *owner();
    a.notify_system_msg("<LC>STRING_AGENTSTATERINGING</LC>");
    if (!d.originalData.empty()) {
        const std::vector<std::string> parts = split_string(d.originalData, ",");
        // Original data is a comma-separated list with the phone number third and the agent
        // fourth. "OutDial,x,5551234,8001" shows agent 8001 calling phone 5551234, masked if the
        // login asks for it; a field that is not there is shown empty.
        const std::string part2 = parts.size() > 2 ? mask_phone_number(parts[2], hide) : "";
        const std::string part3 = parts.size() > 3 ? parts[3] : "";
        std::string text;
        if (parts[0] == "OutDial") {
            text = "<LC>STRING_AGENT</LC>" + d.callerName.value_or("") + "<LC>STRING_INCOME</LC>(<LC>STRING_AGENT</LC>" + part3 +
                   "<LC>STRING_CALL_PHONE</LC>" + part2 + ")";
        } else {
            text = "<LC>STRING_AGENT</LC>" + d.callerName.value_or("") + "<LC>STRING_INCOME</LC>(<LC>STRING_PHONE</LC>" + part2 +
                   "<LC>STRING_CALL_IN</LC><LC>STRING_AGENT</LC>" + part3 + ")";
        }
        a.notify_event_user_login_info(kInfoCallData, text);
    }
    a.notify_system_msg("<LC>STRING_CALLER</LC>：" + call->calling + "  <LC>STRING_CALLEE</LC>：" + call->called);
    a.notify_event_user_login_info(kInfoSkillGroup, d.SkillGroupID + "|" + d.SkillGroupName);
    a.notify_call_delivered(call->call_id, call->get_value(call_key::kCallerId), call->called, d.originalData);
}

void answer_call::answer()
{
    // Going off-hook again while the phone still rings sends no second answer.
    if (answer_stage >= 1 && owner()->agent_state == Ringing) return;
    // The stages are 0 for not answered, 1 for answer sent and 2 for established;
    // takes_establishment() relies on them.
    answer_stage = 1;
    play_sound(kSoundConnected);
    SIPCCMsg_Client_AgentAnswerCall request;
    request.callId = call->call_id;
    request.theOtherParty = delivered->callerName;
    request.agentID = configuration->agentAccount;
    request.managerId = configuration->loginSucc.managerID;
    request.corpName = configuration->corpName;
    request.extPhoneNo = configuration->loginSucc.extNo;
    request.RecordMode = configuration->loginSucc.recModel;
    request.talkType = media_type;
    if (sip_phone_media) {
        // With a SIP phone the voice goes to that phone, so the answer names its address as the
        // media end.
        request.the3rd_media_valid = true;
        request.the3rd_media_address = configuration->sipPhoneIp;
        request.the3rd_media_port = configuration->sipPhonePort;
    }
    uint32_t ip = 0;
    uint16_t port = 0;
    caller_server(ip, port);
    send_agent_answer_call(ip, port, get_transaction(), request);
}

QUORVEX_HANDLER(answer_call::on_off_hook)
{
    // The agent was quicker than the timer, which must not answer a second time later.
    if (auto_answer_timer != 0) {
        session_timers().cancel(auto_answer_timer);
        auto_answer_timer = 0;
    }
    answer();
    return true;
}

// An establishment counts once, after the answer went (an agent on an outside phone answers there),
// and only for this call when it names one.
bool answer_call::takes_establishment(const std::string& call_id) const
{
    if (answer_stage == 2) return false;
    // Stage 0 passes for a bound phone only, because such an agent picks up outside this program
    // and no answer is sent from here.
    if (answer_stage == 0 && configuration->loginType != kLoginTypeBoundPhone) {
        LOG_INFO << "call established before the answer ignored";
        return false;
    }
    // An empty id is accepted: the user-state message is passed on without one.
    if (!call_id.empty() && call_id != call->call_id) {
        LOG_INFO << "call established for another call ignored, callID: " << call_id;
        return false;
    }
    return true;
}

QUORVEX_HANDLER(answer_call::on_ustate_call_established)
{
    // Decoded only to check that the message is well formed; its contents are not used.
    if (!decoded<SIPCCMsg_UState_CallEstablished>(data, length)) return true;
    if (!takes_establishment("")) return true;
    // Set before the steps below, so that a repeated establishment starts neither a second
    // recording nor a second state query.
    answer_stage = 2;
    if (sip_phone_media) {
        const SIPCCMsg_Login_NotifyAgentLoginConf& notice = configuration->notifyAgentLoginConf;
        SIPCCMsg_Record_AgentRecordStart start;
        start.strManagerid = configuration->loginSucc.managerID;
        start.strPresideAgentNickname = configuration->loginSucc.nickName;
        start.strOpTalkingAgentAccount = call->calling;
        start.strRecServerSymbol = notice.strRecServerSymbol;
        start.strPresideAgentAccount = configuration->agentAccount;
        start.strInvokeID = call->call_id;
        start.strStartTime = now_datetime_string();
        // Goes to the recording server that set_up_media() asked for a port, under the same call
        // id, so the start can be matched to that query.
        send_record_start(record_server_ip, htons(static_cast<uint16_t>(notice.agentRecServerPort)),
                          owner()->transport, start);
    }
    established();
    return true;
}

QUORVEX_HANDLER(answer_call::on_acd_call_established)
{
    // A bound phone is established by the user-state message alone; taking this one as well would
    // give the call two sources.
    if (configuration->loginType == kLoginTypeBoundPhone) return true;
    const auto message = decoded<SIPCCMsg_ACD_CallEstablished>(data, length);
    if (!message) return true;
    if (message->talkType != kTalkVoice && message->talkType != kTalkVideo) {
        LOG_INFO << "非语音，忽略掉该信令";
        return true;
    }
    if (takes_establishment(message->callID)) {
        answer_stage = 2;
        established();
    }
    return true;
}

// Marks both connections as established, then asks the ACD for the matching state: OpTalking when
// the other side is an agent or client, Talking for the rest. Media waits for the reply.
void answer_call::established()
{
    for (connection& c : call->connections) c.role = kRoleEstablished;
    const int32_t type = delivered->callerType;
    query_agent_state(type == CallParty_Agent || type == CallParty_WebPstnAgent || type == CallParty_CClient
                          ? OpTalking
                          : Talking);
}

void answer_call::query_agent_state(int32_t state)
{
    const server_endpoint acd = acd_server(*configuration);
    // Set before sending, so that the reply finds it. One request lets one reply through.
    state_asked = true;
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, state, 0, 0, -1, "");
}

// The ACD has the agent free again: tell the agent whose call ended and drop the call.
void answer_call::call_finished_at_acd()
{
    agent& a = *owner();
    // The notice is given only while the agent still has an active call; the reset follows in
    // either case.
    if (a.get_active_call()) {
        a.notify_system_msg("<LC>STRING_AND</LC> " +
                            mask_phone_number(call->calling, configuration->loginSucc.bHidePhone != 0) +
                            "<LC>STRING_CALL_FINISH</LC>");
    }
    a.reset_call();
}

// The ACD has the agent talking: tell the agent and sign in to the text chat.
void answer_call::connected()
{
    agent& a = *owner();
    a.notify_system_msg("<LC>STRING_CONNECT_SUCC</LC>");
    const server_endpoint text = text_chat_server(*configuration);
    send_login_to_text_nowait(text.ip, text.port, a.transport, configuration->agentAccount);
}

QUORVEX_HANDLER(answer_call::on_agent_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    // An answer with no request waiting (early, repeated, or the answer to a re-send) changes nothing.
    if (!state_asked) {
        LOG_INFO << "agent state answer not asked for ignored";
        return true;
    }
    // Cleared before the switch, because the default branch asks again and sets it anew.
    state_asked = false;
    agent& a = *owner();
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    switch (reply->agentState) {
    case Waiting:
    case Parking:
    case BackProcess:
        play_sound(kSoundStop);
        call_finished_at_acd();
        advance();
        break;
    case Talking:
    case OpTalking:
        play_sound(kSoundStop);
        connected();
        advance();
        break;
    default:
        play_sound(kSoundStop);
        // A state that is neither free nor talking is answered by asking for Waiting, which brings
        // the agent back to a known state through another reply.
        query_agent_state(Waiting);
        break;
    }
    return true;
}

// Handles a state the ACD reports without being asked, so state_asked is neither tested nor
// changed. A free state finishes the action here directly.
QUORVEX_HANDLER(answer_call::on_set_client_agent_state)
{
    const auto report = decoded<SIPCCMsg_ACD_SetClientAgentState>(data, length);
    if (!report) return true;
    agent& a = *owner();
    a.set_agent_state(static_cast<uint32_t>(report->agentState));
    play_sound(kSoundStop);
    switch (report->agentState) {
    case Waiting:
    case Parking:
    case BackProcess:
        call_finished_at_acd();
        finished();
        break;
    case Talking:
        connected();
        advance();
        break;
    default:
        LOG_INFO << "未设定此状态的处理函数";
        query_agent_state(Waiting);
        break;
    }
    return true;
}

// Runs after every reply. A stream error ends the action there: the failure is its one outcome.
void answer_call::advance()
{
    if (outcome_reported()) return;
    if (stream_failed) {
        // The call may outlive this action, so it must not keep the failed stream.
        call->set_audio_stream(nullptr);
        failed();
        return;
    }
    // From here on each missing piece just returns, and the reply or time-out that supplies it
    // calls this again. The order in which path, video and talking state arrive therefore does not
    // matter.
    if (!media_decided) return;
    if (video.asked() && !video.done) return;
    const int32_t state = owner()->agent_state;
    if (state != Talking && state != OpTalking) return;
    // An agent on a bound phone talks through that phone, so no audio stream is started here.
    if (configuration->loginType != kLoginTypeBoundPhone) start_media();
    // Tested again because starting the media can itself fail; the first test covers errors from
    // before.
    if (stream_failed) {
        call->set_audio_stream(nullptr);
        failed();
        return;
    }
    // Video is added after the audio has started, and one that does not open leaves a voice call
    // that still finishes normally.
    if (video.open(media_type == kTalkVideo)) call->set_video_stream(video.stream());
    finished();
}

bool answer_call::on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                                     const std::shared_ptr<ext_timer>&)
{
    switch (request->request_type) {
    // No answer to a path request is no reason to give up the call: it counts as the path being
    // decided, and the call goes on with what is known.
    case Type_RouteSelect_RouteSelect:
    case Type_RouteSelect_RouteRequest:
    case Type_RouteSelect_AgentReport:
    case Type_DataTrans_StartTrans:
        path_decided();
        return true;
    case Type_Trans_TransmitRequest:
        // Voice and video use the same request type, so the video side is asked first whether this
        // one was its own; if not, it belonged to the voice path.
        if (video.on_request_timeout(*request)) {
            LOG_INFO << "video request timed out, the call goes on with voice only";
            advance();
        } else {
            path_decided();
        }
        return true;
    // Text chat is an extra that the voice call does not depend on, so its time-out is dropped.
    case Type_Client_LoginToText:
        return true;
    default:
        // The remaining requests are ones the call cannot do without: the agent is told, and the
        // action may end with the request.
        owner()->on_key_server_request_timeout(request);
        end_if_request_timed_out(request);
        return false;
    }
}

}  // namespace quorvex
