/*
 * Turns the agent's two calls into one conference call with a single audio stream, one request at
 * a time. waiting_ names the reply the action expects next, awaited() turns away replies that do
 * not fit it, and the handlers move it from the host state to the start confirmation and on to the
 * media. The conference record is filled before connect_media() picks a gateway address, because
 * the recording name is built from it. Both legs keep their streams until the new one has opened;
 * a refused start or a failed open asks for TalkUnderHold again, and open_failed decides how that
 * ends.
 */
#include "service/actions/conference.h"

#include "service/actions/call_media.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/media/audio_stream.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"

#include <arpa/inet.h>

#include <cstdio>
#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;
constexpr int32_t kConferenceOfOutsideCalls = 2;
constexpr int32_t kConferenceWithAgent = 1;
constexpr int32_t kMembersWhenMade = 3;
constexpr int32_t kNoCallResource = 2306;
constexpr const char* kRtp = "udp/rtp";

// Gives an empty connection when the party is not in the call, so the conference record still gets
// its three entries and the caller can fill in the names.
connection copy_of(local_call& call, const std::string& party)
{
    const connection* found = call.find_connection(party);
    return found != nullptr ? *found : connection{};
}

// For 2306 the text is "error:2306"; the longest int32_t makes 17 characters, so 32 bytes hold it
// with its terminator.
std::string error_text(int32_t code)
{
    char text[32];
    std::snprintf(text, sizeof text, "error:%d", code);
    return text;
}

}  // namespace

int32_t call_int(const local_call& call, const std::string& key)
{
    const auto found = call.attributes.find(key);
    // The stored type must match exactly: any_cast would throw on a value kept as, say, int64_t or
    // std::string, so such a value is turned into 0 first.
    if (found == call.attributes.end() || found->second.type() != typeid(int32_t)) return 0;
    return std::any_cast<int32_t>(found->second);
}

conference::conference(action_user* user, agent* owner, std::shared_ptr<transport_client> transport,
                       uint32_t gateway_wan, uint32_t gateway_lan, std::string name)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      active_call(owner->get_active_call()),
      held_call(owner->get_held_call()),
      gateway_wan_ip(gateway_wan),
      gateway_lan_ip(gateway_lan),
      probes(gw_hb_checker::instance()),
      make_stream(make_audio_stream_rtp)
{
}

// The action must already be owned by a shared_ptr, as shared_from_this() throws otherwise. Probe
// polling holds the result so that the action outlives its delayed callback.
std::shared_ptr<conference> conference::self()
{
    return std::static_pointer_cast<conference>(shared_from_this());
}

const message_map* conference::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &conference::on_agent_query_state_conf),
        map_row(Class_ACD, Type_ACD_ConferenceStartConf, &conference::on_conference_start_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool conference::awaited(int32_t, int32_t msg_type, const char* data, int32_t length) const
{
    if (msg_type == Type_ACD_ConferenceStartConf) {
        if (waiting_ != wait::start_conf) return false;
        // A confirmation that names another conference's parties is not ours.
        SIPCCMsg_ACD_ConferenceStartConf reply;
        // The names are compared in the order the start request sent them, held party first and
        // active party third. With 800 held and 900 active, a reply with 800 and an empty third
        // name is taken, while one with 801 is not.
        return decode_or_drop(data, length, reply) &&
               (reply.firstLineNo.empty() || reply.firstLineNo == held_call->remote) &&
               (reply.thirdName.empty() || reply.thirdName == active_call->remote);
    }
    return waiting_ == wait::host_state || waiting_ == wait::back_to_hold;
}

void conference::start()
{
    set_timeout(kTimeoutMs);
    // Either call can be null here; the later steps dereference both without testing again.
    if (!active_call || !held_call) {
        LOG_INFO << name() << ": a conference needs an active and a held call";
        failed();
        return;
    }
    // Set before the request goes out, since awaited() refuses a state reply while nothing is
    // awaited.
    waiting_ = wait::host_state;
    const server_endpoint acd = acd_server(*configuration);
    request_conference_host_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount,
                                  active_call->call_type == PSTN_CALL);
}

QUORVEX_HANDLER(conference::on_agent_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    owner()->set_agent_state(static_cast<uint32_t>(reply->agentState));
    // On the way back, a state other than TalkUnderHold is stored on the agent but leaves the
    // action waiting. A failed stream ends the action as failed; a refused start leaves
    // open_failed false and ends it as finished.
    if (waiting_ == wait::back_to_hold) {
        if (reply->agentState != TalkUnderHold) return true;
        waiting_ = wait::nothing;
        if (open_failed) {
            failed();
        } else {
            finished();
        }
        return true;
    }
    // TalkUnderHold as the answer to the host request means no conference is started: the action
    // finishes with both calls untouched.
    if (reply->agentState == TalkUnderHold) {
        waiting_ = wait::nothing;
        finished();
        return true;
    }
    if (reply->agentState != ConferencePreside) return true;
    // The conference stream later takes its codec, span and transport from the held leg; without a
    // held stream the defaults in params stay.
    if (const std::shared_ptr<audio_stream> held_stream = held_call->get_audio_stream()) params = held_stream->param;
    MediaInfoList media;
    media.Add("p", params.rtp ? kRtp : "udp");
    media.Add("c", std::string(params.cod.name));
    // Both legs must be PSTN calls to give 2; one PSTN leg and one agent leg give 1.
    const int32_t type = active_call->call_type == PSTN_CALL && held_call->call_type == PSTN_CALL
                             ? kConferenceOfOutsideCalls
                             : kConferenceWithAgent;
    waiting_ = wait::start_conf;
    const server_endpoint ustate = user_state_server(*configuration);
    send_conference_start(ustate.ip, ustate.port, get_transaction(), configuration->agentAccount, held_call->remote,
                          active_call->remote, type, configuration->loginSucc.managerID, media);
    return true;
}

// Waiting for back_to_hold makes the next TalkUnderHold reply end the action through the first
// branch of on_agent_query_state_conf().
void conference::back_to_talk_under_hold()
{
    waiting_ = wait::back_to_hold;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, TalkUnderHold, 0, 0, -1,
                           "");
}

QUORVEX_HANDLER(conference::on_conference_start_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_ConferenceStartConf>(data, length);
    if (!reply) return true;
    agent& a = *owner();
    // No record or stream has been made at this point, so a refusal has nothing to undo on either
    // leg.
    if (reply->bSucc == 0) {
        a.notify_system_msg("<LC>STRING_NO_CALL_RESOURCE</LC>");
        a.notify_event_pre_out_dial_end(error_text(kNoCallResource));
        back_to_talk_under_hold();
        return true;
    }
    waiting_ = wait::nothing;
    a.notify_system_msg("<LC>STRING_ENTER_3RD_TALK</LC>");
    build_conference_call(*reply);
    conference_port = htons(reply->ConferencePort);
    connect_media();
    return true;
}

void conference::build_conference_call(const SIPCCMsg_ACD_ConferenceStartConf& reply)
{
    conference_call = std::make_shared<local_call>();
    conference_call->local = configuration->agentAccount;
    conference_call->call_id = held_call->call_id;
    conference_call->call_type = CONFERENCE_CALL;
    connection me = copy_of(*held_call, held_call->local);
    me.device.name = reply.thePartyLineNo;
    connection first = copy_of(*held_call, held_call->remote);
    first.device.name = reply.firstLineNo;
    connection third;
    if (connection* in_active = active_call->find_connection(active_call->remote)) {
        // The key is changed in the active call itself, not in a copy, so the old one is kept for
        // open_conference_stream() to put back if the stream fails.
        third_party_key_ = in_active->call_key;
        in_active->call_key = conference_call->call_id;
        third = *in_active;
    }
    // Set again because third is still an empty connection when the active call has no entry for
    // its remote party.
    third.call_key = conference_call->call_id;
    third.device.name = reply.theOtherPartyLineNo;
    third.device.id = reply.thirdName;
    // The order matters: the recording name reads these entries by index as own side, held party,
    // active party.
    conference_call->connections = {me, first, third};
    conference_call->attributes[kConfType] = reply.conferenceType;
    conference_call->attributes[kConfMemCount] = kMembersWhenMade;
}

// Uses a finished probe of the last call's gateway if there is one, starts a probe when both
// gateway addresses were passed in, and otherwise opens the stream at once. The LAN address is
// chosen when the gateway answered on it and it is not 0.
void conference::connect_media()
{
    const uint32_t gateway = configuration->lastCallUserAudioIp;
    bool has_result = false;
    bool answered = false;
    probes->get_result(gateway, has_result, answered);
    if (has_result) {
        const uint32_t lan = probes->get_lan_ip(gateway);
        open_conference_stream(answered && lan != 0 ? lan : gateway, conference_port);
        return;
    }
    if (gateway_wan_ip != 0 && gateway_lan_ip != 0) {
        probes->check(gateway_wan_ip, gateway_lan_ip, conference_port);
        on_gateway_probe(self(), gateway_wan_ip);
        return;
    }
    open_conference_stream(gateway_wan_ip != 0 ? gateway_wan_ip : gateway, conference_port);
}

void conference::on_gateway_probe(const std::shared_ptr<conference>& self, uint32_t wan_ip)
{
    // The action may have ended or been cancelled between two polls; opening a stream then would
    // replace calls it no longer has a say over.
    if (!self->armed() || self->cancel_requested()) return;
    bool has_result = false;
    bool answered = false;
    self->probes->get_result(wan_ip, has_result, answered);
    if (!has_result) {
        ipccmsg_loop* loop = self->owner()->loop;
        // The lambda copies self, which keeps the action alive until the next poll 100 ms later.
        on_loop_after(loop, kProbePollMs, [self, wan_ip] { on_gateway_probe(self, wan_ip); });
        return;
    }
    self->open_conference_stream(answered ? self->gateway_lan_ip : self->gateway_wan_ip, self->conference_port);
    self->probes->erase(wan_ip);
}

void conference::open_conference_stream(uint32_t ip, uint16_t port)
{
    const conf& c = *configuration;
    stream_param p = relay_stream_params(stream_param(), c, ip, port);
    // These follow relay_stream_params() so that the held leg's audio settings win over whatever
    // it filled in.
    p.cod = params.cod;
    p.span = params.span;
    p.rtp = params.rtp;
    p.agent_id = c.agentAccount;
    p.send_heart_beat = true;
    p.keep_alive = true;
    if (p.rec_mode != kRecNone) {
        const std::vector<connection>& parties = conference_call->connections;
        p.rec_file_base_name = "thr_" + parties[0].device.name + "_" + parties[1].device.name + "_" +
                               parties[2].device.name + "_" + conference_call->call_id;
    }
    LOG_INFO << "conference stream to " << ip_to_string(ip) << ":" << ntohs(port);
    // Made before the legs give up their streams, so that a stream that cannot open leaves both legs
    // talking and holding as they were.
    const std::shared_ptr<audio_stream> stream = make_stream(p);
    agent& a = *owner();
    if (!stream || stream->init_result != kInitOk) {
        LOG_INFO << "conference get_last_error !=0";
        a.notify_system_msg("<LC>STRING_OPEN_DEVICE_FAIL</LC>");
        // Undoes the key change made by build_conference_call(), so the active call is found under
        // its own key again.
        if (connection* in_active = active_call->find_connection(active_call->remote))
            in_active->call_key = third_party_key_;
        conference_call.reset();
        open_failed = true;
        back_to_talk_under_hold();
        return;
    }
    held_call->set_audio_stream(nullptr);
    active_call->set_audio_stream(nullptr);
    conference_call->set_audio_stream(stream);
    stream->open_stream(kModeTalking, 0, 0);
    monitor_quality(a, *stream);
    // The conference becomes the active call before the held one is dropped, leaving the agent
    // with one call.
    a.set_active_call(conference_call);
    a.drop_held_call();
    finished();
}

}  // namespace quorvex
