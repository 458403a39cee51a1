/*
 * Carries out the hand-over as a chain of steps, each started by the outcome of the one before.
 * With a relay configured, start goes straight to main_process; otherwise the gateway is probed
 * first to settle the remote address. main_process replaces the old call with a new record, and
 * open_call_stream then starts the audio and asks the ACD for Talking. The confirmation makes the
 * record the agent's active call. waiting_ names the answer expected at the moment, and param
 * gathers the stream's settings along the way.
 */
#include "service/actions/transfer_to_me.h"

#include "service/actions/call_media.h"
#include "service/actions/capture_factory.h"
#include "service/actions/resource_guards.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/string_utils.h"
#include "service/media/audio_stream.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"

#include <arpa/inet.h>

#include <utility>
#include <vector>

namespace quorvex {
namespace {

constexpr int32_t kRoleAgent = 2;
constexpr int32_t kRoleGateway = 1;
constexpr size_t kCallerItem = 2;  // of the delivered call's "," list
constexpr const char* kFallbackCodec = "G729";
constexpr const char* kRtpTransport = "udp/rtp";

}  // namespace

transfer_to_me::transfer_to_me(action_user* user, agent* owner, std::string name,
                               std::shared_ptr<transport_client> transport,
                               std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepared,
                               std::shared_ptr<SIPCCMsg_ACD_TransferCall> handed_over)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      prepare(std::move(prepared)),
      transfer(std::move(handed_over)),
      old_call(owner->get_active_call())
{
    // The new stream starts from the consulting call's settings. Later steps overwrite the codec
    // and the remote address; what they don't set stays as copied here.
    if (old_call && old_call->get_audio_stream()) param = old_call->get_audio_stream()->param;
    // The configuration and the preparation are read when the stream is made, not here. The
    // function holds a plain this, so it must not be used after the action is gone.
    make_stream = [this](const stream_param& p) {
        return make_audio_stream_rtp_with_capture(p, make_capture_factory(*configuration, prepare->get_call_id()));
    };
}

const message_map* transfer_to_me::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &transfer_to_me::on_query_state_conf),
        map_row(Class_DataTrans, Type_DataTrans_StartTransConf, &transfer_to_me::on_start_trans_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool transfer_to_me::awaited(int32_t msg_class, int32_t, const char*, int32_t) const
{
    // While waiting_ is nothing, neither class matches and every answer is refused. A state
    // confirmation that comes while the relay is being asked compares relay with state and is
    // refused too.
    return waiting_ == (msg_class == Class_DataTrans ? wait::relay : wait::state);
}

bool transfer_to_me::has_relay() const
{
    const server_endpoint relay = data_trans_relay(*configuration);
    return relay.ip != 0 && relay.port != 0;
}

void transfer_to_me::start()
{
    set_timeout(kTimeoutMs);
    // build_call reads the old call's direction and attributes without a null test, so an agent
    // with no active call has to end here.
    if (!old_call) {
        LOG_INFO << name() << ": no call to take the transfer on";
        failed();
        return;
    }
    // No probe is needed with a relay, because main_process fills in the gateway's address itself
    // as the fallback.
    if (has_relay()) {
        main_process();
        return;
    }
    probe_gateway();
}

void transfer_to_me::probe_gateway()
{
    const SIPCCMsg_ACD_PrepareTransfer& p = *prepare;
    LOG_INFO << "开始本地网关测试. wanip: " << ip_to_string(p.AudioIp) << ", lan_ip: " << ip_to_string(p.lanIP)
             << ", port: " << static_cast<unsigned int>(ntohs(p.AudioPort));
    probes->check(p.AudioIp, p.lanIP, p.AudioPort);
    // The callback holds a shared pointer, so the action still exists when the probe's outcome
    // arrives, however late that is.
    auto self = std::static_pointer_cast<transfer_to_me>(shared_from_this());
    when_gateway_probed(*owner(), *probes, p.AudioIp, [self](bool lan_answered) { gateway_probed(self, lan_answered); });
}

void transfer_to_me::gateway_probed(const std::shared_ptr<transfer_to_me>& self, bool answered)
{
    // A late outcome must not go on: main_process would reset the agent's call on behalf of an
    // action that is no longer armed or is being cancelled.
    if (!self->armed() || self->cancel_requested()) return;
    const SIPCCMsg_ACD_PrepareTransfer& p = *self->prepare;
    // Just the address depends on the probe; the port is AudioPort either way.
    self->param.remote_ip = answered ? p.lanIP : p.AudioIp;
    self->param.remote_port = p.AudioPort;
    self->main_process();
}

void transfer_to_me::choose_codec()
{
    const MediaInfoList& media = transfer->mediaInfo;
    // With no media offered, the stream falls back to G729 over RTP and turns on heartbeats and
    // framing detection. With an offer, those two flags keep the values copied from the old
    // stream, and RTP is used only when item "p" is exactly "udp/rtp".
    if (media.Empty()) {
        param.cod = find_codec_descriptor(kFallbackCodec);
        param.rtp = true;
        param.send_heart_beat = true;
        param.detect_framing = true;
        return;
    }
    param.cod = find_codec_descriptor(media.GetValue("c"));
    param.rtp = media.GetValue("p") == kRtpTransport;
}

// Needs old_call, so it must run before main_process drops it. The new record stays private to the
// action until the ACD confirms Talking.
void transfer_to_me::build_call()
{
    const SIPCCMsg_ACD_PrepareTransfer& p = *prepare;
    const std::string& me = configuration->agentAccount;
    const std::string customer = p.otherParty.value_or("");
    std::string original;
    const auto found = old_call->attributes.find(call_key::kDeliveredMsg);
    if (found != old_call->attributes.end()) {
        // The pointer form of any_cast yields null instead of throwing when the attribute holds
        // another type; the shared pointer inside is then tested as well.
        const auto* delivered = std::any_cast<std::shared_ptr<SIPCCMsg_ACD_CallDelivered>>(&found->second);
        if (delivered != nullptr && *delivered) original = (*delivered)->originalData;
    }
    const std::vector<std::string> items = split_string(original, ",");
    // For original data "a,b,c" the caller is "c". With fewer than three items the number is
    // empty.
    caller_number = items.size() > kCallerItem ? items[kCallerItem] : "";
    LOG_INFO << "transfer_to_me::main_process callernum=" << caller_number << ", originaldata=" << original;

    new_call = std::make_shared<local_call>();
    new_call->local = me;
    new_call->remote = customer;
    new_call->call_id = p.get_call_id();
    new_call->call_type = PSTN_CALL;
    new_call->direction = old_call->direction;
    // The old call's direction decides the roles: outbound makes the agent the calling party and
    // the customer's number the called one, inbound the reverse. remote comes from the
    // preparation's otherParty instead, so it can differ from caller_number.
    const bool outgoing = old_call->direction == local_call::kOutbound;
    new_call->calling = outgoing ? me : caller_number;
    new_call->called = outgoing ? caller_number : me;
    connection gateway = make_connection(new_call->call_id, customer, CallParty_VoiceGateWay, kRoleGateway);
    // The record keeps AudioIp even when the probe chose the LAN address; that choice affects only
    // param.
    gateway.device.ip = p.AudioIp;
    gateway.device.port = p.AudioPort;
    new_call->connections = {make_connection(new_call->call_id, me, CallParty_Agent, kRoleAgent), gateway};
    const auto symbol = old_call->attributes.find(call_key::kComSymbol);
    if (symbol != old_call->attributes.end()) new_call->attributes[call_key::kComSymbol] = symbol->second;
}

void transfer_to_me::main_process()
{
    // Both calls come before the old call is released, since build_call copies from it.
    choose_codec();
    build_call();
    // The consulting call and its stream end here.
    owner()->reset_call();
    old_call.reset();
    owner()->notify_system_msg("<LC>STRING_PRE_CONNECTING</LC>");
    // Here gateway_probed has already set the remote address, so the stream can open at once.
    if (!has_relay()) {
        open_call_stream();
        return;
    }
    // A relay that stays silent leaves the voice to go straight to the gateway.
    param.remote_ip = prepare->AudioIp;
    param.remote_port = prepare->AudioPort;
    // Set before the request is sent, so that awaited already accepts the relay's answer.
    waiting_ = wait::relay;
    const server_endpoint relay = data_trans_relay(*configuration);
    send_data_trans_start(relay.ip, relay.port, get_transaction(), configuration->agentAccount, prepare->AudioIp,
                          prepare->AudioPort);
}

QUORVEX_HANDLER(transfer_to_me::on_start_trans_conf)
{
    const auto reply = decoded<SIPCCMsg_DataTrans_StartTransConf>(data, length);
    if (!reply) return true;
    // Kept in the call's attributes, the guard lives as long as the call record holds it. It takes
    // the address and port the answer came from, while the voice below goes to the login's relay
    // address and the port the answer names.
    new_call->attributes[call_key::kDataTransRes] =
        std::make_shared<data_trans_guard>(owner()->transport, ip, port, reply->channelIndex);
    param.remote_ip = configuration->loginSucc.transSererIp;
    param.remote_port = reply->port;
    open_call_stream();
    return true;
}

bool transfer_to_me::on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                                        const std::shared_ptr<ext_timer>& timer)
{
    // Only an unanswered relay request is forgiven, and only while it is still awaited; once the
    // stream step has begun, such a timeout can't open a second stream. Other timeouts take the
    // base class's course.
    if (request->request_type != Type_DataTrans_StartTrans || waiting_ != wait::relay) {
        return checked_action::on_request_timeout(request, timer);
    }
    LOG_INFO << name() << ": the relay did not answer, the voice goes straight to the gateway";
    // param still holds the gateway address that main_process stored before asking the relay.
    open_call_stream();
    return true;
}

void transfer_to_me::open_call_stream()
{
    // Cleared first, so a relay answer that comes after the timeout is no longer awaited.
    waiting_ = wait::nothing;
    const std::shared_ptr<audio_stream> stream = make_stream(param);
    // A missing stream and one that failed to initialise both end the action before the ACD is
    // asked, so the agent is never given a call without audio.
    if (!stream || stream->init_result != kInitOk) {
        owner()->notify_system_msg("<LC>STRING_DECICE_NOTFOUND</LC>");
        failed();
        return;
    }
    stream->open_stream(kModeTalking, 0, 0);
    new_call->set_audio_stream(stream);
    waiting_ = wait::state;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, Talking, 0, 0, -1, "");
}

QUORVEX_HANDLER(transfer_to_me::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    // A confirmation of another state is not taken: waiting_ stays at state, and a later Talking
    // can still complete the transfer.
    if (!reply || reply->agentState != Talking) return false;
    waiting_ = wait::nothing;
    agent& a = *owner();
    a.sms_sender.sms_callee_id = caller_number;
    a.sms_sender.sms_direction = "1";
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    // Only now does the agent get the new call, already carrying its open stream.
    a.set_active_call(new_call);
    a.notify_system_msg("<LC>STRING_TRANSFER_SUCC</LC>");
    finished();
    return true;
}

}  // namespace quorvex
