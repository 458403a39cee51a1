#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/conference_messages.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"

#include <arpa/inet.h>

// The monitored side of a supervisor's listen-in. A listen-in sends the live call's audio away, so
// it is answered only for a supervisor whom the ACD announced for this agent; this service has no
// such announcement yet, so every request is refused, answered only to the address it came from,
// and no audio leaves.

namespace quorvex {

QUORVEX_HANDLER(agent::on_Client_MonitRequest)
{
    const auto request = decoded<SIPCCMsg_Client_MonitRequest>(data, length);
    if (!request) return true;
    LOG_WARN << "monitoring request of " << request->agentName_Src << " from " << ip_to_string(ip) << ":"
             << ntohs(port) << " refused: the ACD announced no such supervisor for this agent";
    SIPCCMsg_Client_MonitRequestConf refusal;
    refusal.bAllow = 0;
    refusal.bSucc = 0;
    refusal.agentName_Src = request->agentName_Src;
    refusal.agentName_Dest = request->agentName_Dest;
    send_monit_request_conf(ip, port, transport, refusal);
    return true;
}

}  // namespace quorvex
