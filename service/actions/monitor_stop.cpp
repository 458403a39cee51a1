/*
 * Ends a listen-in in a single pass through start(): the monitored side is told, the listen-in
 * call is dropped and the action finishes without waiting for a reply.
 */
#include "service/actions/monitor_stop.h"

#include "service/session/local_call.h"
#include "service/session/requests.h"

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;

}  // namespace

monitor_stop::monitor_stop(action_user* user, agent* owner, std::shared_ptr<transport_client> transport)
    : action(user, owner, kName, std::move(transport))
{
}

void monitor_stop::start()
{
    set_timeout(kTimeoutMs);
    agent& a = *owner();
    const std::shared_ptr<local_call> call = a.get_active_call();
    // An ordinary call, or none at all, is left alone, and the action still finishes.
    if (call && call->monitoring_call) {
        // Without a connection for the remote party the notice is skipped, but the call is dropped
        // all the same.
        if (const connection* monitored = call->find_connection(call->remote)) {
            send_stop_monit(monitored->device.ip, monitored->device.second_port, get_transaction()->get_transport(),
                            a.configuration->agentAccount, "", "", "");
        }
        a.notify_system_msg("<LC>STRING_LISTEN_FINISH</LC>");
        a.reset_call();
    }
    finished();
}

}  // namespace quorvex
