/*
 * Builds the data center's release message for one caller number and sends it over the agent's
 * transport, outside any action's transaction.
 */
#include "service/actions/caller_number_release.h"

#include "service/foundation/Logging.h"
#include "service/protocol/dialling_messages.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <memory>

namespace quorvex {

// The cast matters for large bytes: 1 counts, 0 does not, and a stored 0xFF reads as -1 and does
// not either.
bool counts_caller_numbers(const conf& c) { return static_cast<int8_t>(c.loginSucc.checkCallerIDFL) > 0; }

void release_caller_number(agent& owner, const std::string& caller_number)
{
    const conf& c = *owner.configuration;
    auto release = std::make_shared<SIPCCMsg_Client_CallingNumRelease>();
    release->managerID = c.loginSucc.managerID;
    release->agentID = c.agentAccount;
    release->callerNum = caller_number;
    const server_endpoint center = data_center_server(c);
    LOG_INFO << "caller number released: " << caller_number;
    send_direct(owner.transport, release, center.ip, center.port);
}

}  // namespace quorvex
