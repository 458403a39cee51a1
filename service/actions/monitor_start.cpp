/*
 * Sets up a listen-in from the supervisor's side as a chain of requests, each sent once the
 * previous reply is in. An agent in Waiting first moves to ForeProcess; then the ACD's list of
 * talking agents gives the target's address, a listening stream is opened, and the target's
 * service is asked to send its audio there. waiting_ holds the current step and on_message checks
 * each reply against it and against its sender before a handler runs. The listen call becomes the
 * agent's active call only after the target accepts.
 */
#include "service/actions/monitor_start.h"

#include "service/actions/monitor_common.h"
#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/media/audio_stream.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/login_failures.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/talking_agents.h"

#include <arpa/inet.h>

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kErrorOpenDevice = 3600;
constexpr int32_t kErrorListenRefused = 3803;

// Both device ports get the same value.
connection listen_party(const std::string& call_id, const std::string& name, uint32_t ip, uint16_t port)
{
    connection c = make_connection(call_id, name, CallParty_Agent, connection::kEstablished);
    c.device.name = name;
    c.device.ip = ip;
    c.device.port = port;
    c.device.second_port = port;
    return c;
}

}  // namespace

monitor_start::monitor_start(action_user* user, agent* owner, std::shared_ptr<transport_client> transport,
                             std::string target)
    : action(user, owner, kName, std::move(transport)),
      target_agent(std::move(target)),
      make_stream(make_audio_stream_rtp),
      configuration(owner->configuration.get())
{
}

const message_map* monitor_start::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_Client, Type_Client_MonitRequestConf, &monitor_start::on_monit_request_conf),
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &monitor_start::on_query_state_conf),
        map_row(Class_ACD, Type_ACD_GetTalkingAgentConf, &monitor_start::on_get_talking_agent_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

// Maps a message to the step it belongs to; nothing means that this action does not handle it.
monitor_start::wait monitor_start::awaited_by(int32_t msg_class, int32_t msg_type) const
{
    if (msg_class == Class_Client && msg_type == Type_Client_MonitRequestConf) return wait::answer;
    if (msg_class == Class_ACD && msg_type == Type_ACD_AgentQueryStateConf) return wait::state;
    if (msg_class == Class_ACD && msg_type == Type_ACD_GetTalkingAgentConf) return wait::talking_agents;
    return wait::nothing;
}

// target_ip and target_port come from the ACD's list through find_target, so an answer can match
// only the service that the request was sent to.
bool monitor_start::from_expected_sender(int32_t msg_class, uint32_t ip, uint16_t port) const
{
    if (msg_class == Class_Client) return ip == target_ip && port == target_port;
    return is_from(acd_server(*configuration), ip, port);
}

// The agent's answer must come from the service the ACD named, the ACD's from the ACD, and each only
// in its own step: a repeat, a late or early reply, or one from elsewhere changes nothing.
bool monitor_start::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                               int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    const wait kind = awaited_by(msg_class, msg_type);
    if (kind == wait::nothing) return false;
    // A dropped reply returns true, so it counts as handled, whereas a message of an unrelated
    // type returned false above.
    if (drop_unexpected_reply(from_expected_sender(msg_class, ip, port), kind == waiting_, msg_class, msg_type, ip, port))
        return true;
    return action::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

void monitor_start::start()
{
    set_timeout(kTimeoutMs);
    agent& a = *owner();
    // Only an agent in Waiting needs the move to ForeProcess; in any other state the list is
    // requested at once and the state is left alone.
    if (a.agent_state != Waiting) {
        query_talking_agents();
        return;
    }
    waiting_ = wait::state;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, ForeProcess, 0, 0, -1,
                           "");
}

QUORVEX_HANDLER(monitor_start::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    // An undecodable reply leaves waiting_ as it is, so a good one can still follow.
    if (!reply) return true;
    LOG_TRACE << reply->Dump();
    // Cleared before the state is looked at, so a repeat of this reply is dropped whichever way
    // the check goes.
    waiting_ = wait::nothing;
    owner()->set_agent_state(static_cast<uint32_t>(reply->agentState));
    if (reply->agentState != ForeProcess) {
        LOG_INFO << "状态切换失败";
        failed();
        return true;
    }
    query_talking_agents();
    return true;
}

// Reached either straight from start or after the ForeProcess confirmation, so it sets the step
// itself.
void monitor_start::query_talking_agents()
{
    waiting_ = wait::talking_agents;
    const server_endpoint acd = acd_server(*configuration);
    send_get_talking_agent(acd.ip, acd.port, owner()->transport, talking_agent_scope(*configuration), "");
}

QUORVEX_HANDLER(monitor_start::on_get_talking_agent_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_GetTalkingAgentConf>(data, length);
    if (!reply) return true;
    LOG_INFO << "talking_agent: " << static_cast<int>(reply->bEnd) << "::" << reply->theList;
    // The list can come in several messages. Entries pile up until one has bEnd set: with bEnd 0
    // and then 1, the first only appends, and the second appends and starts the search over both.
    append_talking_agent_entries(reply->theList, talking_agent_list);
    if (reply->bEnd == 0) return true;
    waiting_ = wait::nothing;
    find_target();
    return true;
}

// Entries that cannot be parsed are skipped and the first with the target's name wins. The user's
// role selects how an entry is read. Running out of entries fails the action before any stream is
// opened.
void monitor_start::find_target()
{
    const bool company_wide = configuration->loginSucc.user_role == kCompanyWideRole;
    for (const std::string& entry : talking_agent_list) {
        const auto found = parse_talking_agent(entry, company_wide);
        if (!found || found->name != target_agent) continue;
        target_ip = found->ip;
        target_port = found->port;
        open_listen_call();
        return;
    }
    LOG_INFO << "找不到对应的监听坐席";
    failed();
}

// The stream is opened before the request is sent because the request must carry its local port.
// Until the answer comes, the call is held only by this action and the agent's active call is
// unchanged.
void monitor_start::open_listen_call()
{
    const std::string& own = configuration->agentAccount;
    listen_call = std::make_shared<local_call>();
    listen_call->local = own;
    listen_call->remote = target_agent;
    listen_call->call_type = AGENT_CALL;
    listen_call->calling = own;
    listen_call->called = target_agent;

    stream_param p;
    p.cod = find_codec("ILBC");
    p.agent_id = target_agent;
    // The listening side makes no recording of its own.
    p.rec_mode = kRecNone;
    p.send_heart_beat = false;
    p.keep_alive = false;
    const std::shared_ptr<audio_stream> stream = make_stream(p);
    agent& a = *owner();
    // Nothing has been sent to the target yet, so dropping the call record is all the undoing
    // needed here.
    if (!stream || stream->init_result != kInitOk) {
        a.notify_system_msg("<LC>STRING_OPEN_DEVICE_FAIL</LC>");
        a.notify_event_pre_out_dial_end(format_error_code(kErrorOpenDevice));
        listen_call.reset();
        failed();
        return;
    }
    stream->open_stream(kModeListening, 0, 0);
    // A weak pointer lets the callback outlive the agent without keeping it alive; once the agent
    // is gone, the reported rate is ignored.
    std::weak_ptr<agent> weak = a.weak_from_this();
    stream->start_quality_monitor([weak](float rate) {
        if (auto owner_agent = weak.lock()) owner_agent->on_audio_lost_rate(rate);
    });
    listen_call->set_audio_stream(stream);
    // Set before sending, so the answer is already expected when it arrives.
    waiting_ = wait::answer;
    send_monit_request(target_ip, target_port, get_transaction(), local_address_toward_acd(*configuration),
                       stream->get_local_port(), own, own, target_agent);
}

QUORVEX_HANDLER(monitor_start::on_monit_request_conf)
{
    const auto reply = decoded<SIPCCMsg_Client_MonitRequestConf>(data, length);
    if (!reply) return true;
    LOG_TRACE << reply->Dump();
    agent& a = *owner();
    // A refusal drops the listen call and its stream reference, tells the agent and ends through
    // finished.
    if (reply->bAllow == 0) {
        waiting_ = wait::nothing;
        a.notify_system_msg("<LC>STRING_LISTEN_FAIL</LC>");
        a.notify_event_pre_out_dial_end(format_error_code(kErrorListenRefused));
        listen_call.reset();
        finished();
        return true;
    }
    // An answer meant for another requester is swallowed with waiting_ unchanged, so the right one
    // can still be accepted.
    if (reply->agentName_Src != configuration->agentAccount) {
        LOG_INFO << "被监听坐席名错";
        return true;
    }
    waiting_ = wait::nothing;
    start_listening(*reply);
    return true;
}

// Completes the record begun in open_listen_call with what the target reported, then sets the
// stream's far end, and only then makes the call active, so the agent never gets a half-filled
// one.
void monitor_start::start_listening(const SIPCCMsg_Client_MonitRequestConf& reply)
{
    local_call& call = *listen_call;
    call.monitoring_call = true;
    call.call_id = reply.CallId;
    call.monitor_src_agent = reply.agentName_Src;
    call.monitor_dest_agent = reply.agentName_Dest;
    call.first_line_no = reply.firstLineNo;
    call.gateway_wan_ip = reply.gatewayWanI;
    call.gateway_lan_ip = reply.gatewayLanIp;
    call.ear_talk_ip = reply.earTalkIp;
    call.ear_talk_port = reply.earTalkPort;
    // The pairs are the transport and codec of the monitored stream, as monitor_answer adds them
    // under "p" and "c".
    call.media_list.clear();
    for (const auto& item : reply.srcAsd.Pairs()) call.media_list.emplace_back(item.first, item.second);
    // The agent's own entry has no address, hence the zeros; the target's is the one from the
    // ACD's list, not one from the reply.
    call.connections = {listen_party(call.call_id, configuration->agentAccount, 0, 0),
                        listen_party(call.call_id, target_agent, target_ip, target_port)};
    // The monitored call arrives from the agent's recording channel, on the host the ACD named;
    // without this far end the stream's sender check drops it.
    call.get_audio_stream()->set_remote_address(target_ip, reply.earTalkPort);
    agent& a = *owner();
    a.set_active_call(listen_call);
    a.notify_system_msg("<LC>STRING_START_LISTEN</LC>");
    finished();
}

}  // namespace quorvex
