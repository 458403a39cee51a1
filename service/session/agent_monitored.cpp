#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/decode_message.h"

#include <arpa/inet.h>

// The monitored side of a supervisor's listen-in. The platform's protocol carries no proof of a
// supervisor, so any service may ask; the listen-in's audio goes only to the host the request came
// from (monitor_answer). Its end and a forced end are taken only from the host a supervisor of that
// name listens from.

namespace quorvex {
namespace {

// False when the supervisor listens in on this call from another host than the sender's.
bool from_listening_host(const std::shared_ptr<local_call>& call, const std::string& supervisor, uint32_t ip)
{
    const connection* listening = call ? call->find_connection(supervisor) : nullptr;
    return listening == nullptr || listening->device.ip == ip;
}

}  // namespace

QUORVEX_HANDLER(agent::on_Client_MonitRequest)
{
    const auto request = decoded<SIPCCMsg_Client_MonitRequest>(data, length);
    if (!request) return true;
    LOG_TRACE << request->Dump();
    if (current_action_ || !calls) return true;
    start_action(calls->make_monitor_answer(*this, request, ip, port));
    return true;
}

QUORVEX_HANDLER(agent::on_Client_StopMonit)
{
    const auto stop = decoded<SIPCCMsg_Client_StopMonit>(data, length);
    if (!stop) return true;
    LOG_TRACE << stop->Dump();
    if (!from_listening_host(active_call, stop->agentName, ip)) {
        LOG_WARN << "end of a listen-in by " << stop->agentName << " from " << ip_to_string(ip) << ":" << ntohs(port)
                 << " dropped: not the host it listens from";
        return true;
    }
    if (current_action_ || !calls) return true;
    start_action(calls->make_monitor_on_stop(*this, stop->agentName));
    return true;
}

QUORVEX_HANDLER(agent::on_MonitorClearCall)
{
    const auto order = decoded<SIPCCMsg_MonitorClearCall>(data, length);
    if (!order) return true;
    LOG_TRACE << order->Dump();
    if (!active_call || !active_call->find_connection(order->agentName) ||
        !from_listening_host(active_call, order->agentName, ip)) {
        LOG_WARN << "forced end by " << order->agentName << " from " << ip_to_string(ip) << ":" << ntohs(port)
                 << " dropped: no supervisor of that name listens in from there";
        return true;
    }
    if (order->agentName_Dest != configuration->agentAccount) {
        LOG_INFO << "强拆对象不是本坐席，忽略";
        return true;
    }
    LOG_INFO << order->agentName << "强拆当前通话";
    on_ActionStopMonit(transport, Class_FuncCall, dispidActionStopMonit, nullptr, 0, ip, port);
    on_ActionOnHook(transport, Class_FuncCall, dispidActionOnHook, nullptr, 0, ip, port);
    return true;
}

}  // namespace quorvex
