#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/talking_agents.h"

#include <initializer_list>
#include <memory>

// The supervisor's side of monitoring: the talking agents, listening in, ear talk, the forced end
// and the barge-in on the listen-in call.

namespace quorvex {
namespace {

constexpr int kMonitorClearCallSends = 10;
constexpr const char* kNoCodec = "NULL";

// The roles in the company that may monitor: team leader, supervisor and owner (2 is an agent).
bool may_monitor(int32_t role)
{
    for (int32_t allowed : {3, 4, 5}) {
        if (role == allowed) return true;
    }
    return false;
}

connection leg_party(const std::string& call_id, const std::string& name, int32_t type)
{
    connection c = make_connection(call_id, name, type, connection::kEstablished);
    c.device.name = name;
    return c;
}

std::string media_value(const local_call& call, const std::string& key)
{
    for (const auto& [k, v] : call.media_list) {
        if (k == key) return v;
    }
    return std::string();
}

}  // namespace

QUORVEX_HANDLER(agent::on_ActionGetTalkingAgent)
{
    const server_endpoint acd = acd_server(*configuration);
    send_get_talking_agent(acd.ip, acd.port, this->transport, talking_agent_scope(*configuration), "");
    return true;
}

// The pages of a talking-agent list go to the desktop as event 13.
QUORVEX_HANDLER(agent::on_ACD_GetTalkingAgentConf)
{
    if (!from_acd(*configuration, "talking-agent list", ip, port)) return true;
    const auto reply = decoded<SIPCCMsg_ACD_GetTalkingAgentConf>(data, length);
    if (!reply) return true;
    const std::string text = std::to_string(static_cast<int>(reply->bEnd)) + "::" + reply->theList;
    LOG_INFO << "get_talking_agent: " << text;
    send_frame(link_frame_writer(Class_FuncEvent, eventidOnGetFullTalkingAgentInfo, std::string()).put_text(text));
    return true;
}

QUORVEX_HANDLER(agent::on_ActionStartMonit)
{
    link_frame_reader call(data, length);
    std::string target;
    if (!call.ok() || !call.get_text(target)) {
        LOG_WARN << "start monitoring refused: no agent named";
        return true;
    }
    if (current_action_ || !calls) return true;
    if (!may_monitor(configuration->loginSucc.user_role)) {
        LOG_WARN << "start monitoring refused: role " << configuration->loginSucc.user_role << " may not monitor";
        notify_system_msg("<LC>STRING_NO_ALLOW_MONIT</LC>");
        return true;
    }
    start_action(calls->make_monitor_start(*this, target));
    return true;
}

QUORVEX_HANDLER(agent::on_ActionStopMonit)
{
    if (current_action_ || !calls) return true;
    start_action(calls->make_monitor_stop(*this));
    return true;
}

QUORVEX_HANDLER(agent::action_monitor_clear_call)
{
    if (!active_call || !active_call->monitoring_call) {
        LOG_INFO << "不在监听中，不能强拆";
        return true;
    }
    const connection* monitored = active_call->find_connection(active_call->monitor_dest_agent);
    if (monitored == nullptr) {
        LOG_INFO << "action_monitor_clear_call con error";
        return true;
    }
    auto order = std::make_shared<SIPCCMsg_MonitorClearCall>();
    order->agentName = active_call->monitor_src_agent;
    order->agentName_Dest = active_call->monitor_dest_agent;
    if (this->transport) this->transport->send(monitored->device.ip, monitored->device.port, false, kMonitorClearCallSends, order);
    return true;
}

QUORVEX_HANDLER(agent::on_ActionMonitorEarTalk)
{
    if (!active_call || !active_call->monitoring_call) return false;
    if (const auto stream = active_call->get_audio_stream(); stream && calls) {
        calls->set_ear_talk(*stream, true, active_call->ear_talk_ip, active_call->ear_talk_port);
    }
    return true;
}

QUORVEX_HANDLER(agent::on_ActionMonitorStopEarTalk)
{
    if (!active_call || !active_call->monitoring_call) return true;
    if (const auto stream = active_call->get_audio_stream(); stream && calls) {
        calls->set_ear_talk(*stream, false, 0, 0);
    }
    return true;
}

// The listen-in becomes two legs, the monitored agent's and the customer's, which the conference
// then joins into a three-party call on the gateway the monitored agent named.
QUORVEX_HANDLER(agent::on_ActionMonitorInterrupt)
{
    const std::shared_ptr<local_call> listened = active_call;
    if (!listened || !listened->monitoring_call) return false;
    if (!calls) return true;
    const std::string& account = configuration->agentAccount;
    const std::string& id = listened->call_id;

    auto agent_leg = std::make_shared<local_call>();
    agent_leg->call_id = id;
    agent_leg->call_type = AGENT_CALL;
    agent_leg->local = account;
    agent_leg->remote = listened->monitor_dest_agent;
    agent_leg->connections = {leg_party(id, listened->monitor_dest_agent, CallParty_Agent)};

    auto customer_leg = std::make_shared<local_call>();
    customer_leg->call_id = id;
    customer_leg->call_type = PSTN_CALL;
    customer_leg->remote = listened->first_line_no;
    const std::string codec = media_value(*listened, "c");
    customer_leg->set_audio_stream(
        calls->make_barge_in_stream(media_value(*listened, "p") == "udp/rtp", codec.empty() ? kNoCodec : codec));
    customer_leg->connections = {leg_party(id, account, CallParty_Agent),
                                 leg_party(id, listened->first_line_no, CallParty_VoiceGateWay)};

    reset_call();
    drop_held_call();
    held_call = customer_leg;
    active_call = agent_leg;
    if (agent_state == ForeProcess && !current_action_) {
        start_action(calls->make_conference(*this, listened->gateway_wan_ip, listened->gateway_lan_ip));
    }
    return true;
}

}  // namespace quorvex
