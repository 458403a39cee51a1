#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"

#include <arpa/inet.h>

// The monitored side of a supervisor's listen-in. A listen-in sends the live call's audio away, so
// a request, its stop and a forced end are taken only from the service of a supervisor whom the ACD
// announced for this agent, under that supervisor's name; others are logged and refused.

namespace quorvex {

QUORVEX_HANDLER(agent::on_Client_MonitRequest)
{
    const auto request = decoded<SIPCCMsg_Client_MonitRequest>(data, length);
    if (!request) return true;
    LOG_TRACE << request->Dump();
    if (request->agentName != request->agentName_Src || !supervisors.find(request->agentName_Src, ip, port)) {
        LOG_WARN << "monitoring request of " << request->agentName_Src << " from " << ip_to_string(ip) << ":"
                 << ntohs(port) << " refused: the ACD announced no such supervisor for this agent";
        SIPCCMsg_Client_MonitRequestConf refusal;
        refusal.agentName_Src = request->agentName_Src;
        refusal.agentName_Dest = request->agentName_Dest;
        send_monit_request_conf(ip, port, transport, refusal);
        return true;
    }
    if (current_action_ || !calls) return true;
    start_action(calls->make_monitor_answer(*this, request, ip, port));
    return true;
}

QUORVEX_HANDLER(agent::on_Client_StopMonit)
{
    const auto stop = decoded<SIPCCMsg_Client_StopMonit>(data, length);
    if (!stop) return true;
    LOG_TRACE << stop->Dump();
    if (!supervisors.find(stop->agentName, ip, port)) {
        LOG_WARN << "end of a listen-in by " << stop->agentName << " from " << ip_to_string(ip) << ":" << ntohs(port)
                 << " dropped: not an announced supervisor's service";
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
    if (!supervisors.find(order->agentName, ip, port)) {
        LOG_WARN << "forced end by " << order->agentName << " from " << ip_to_string(ip) << ":" << ntohs(port)
                 << " dropped: not an announced supervisor's service";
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
