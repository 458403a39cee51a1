#pragma once
// The monitored agent's side of a listen-in: its active call's recording channel also goes to the
// supervisor whose service sent the request. The audio goes to that service's host at the port the
// request names, never to an address taken from the request alone, one destination per supervisor.

#include "service/protocol/conf.h"
#include "service/protocol/conference_messages.h"
#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <memory>
#include <string>

namespace quorvex {

class monitor_answer : public action {
public:
    static constexpr const char* kName = "monitor_answer action";

    // requester_ip and requester_port: where the request came from.
    monitor_answer(action_user* user, agent* owner, std::shared_ptr<transport_client> transport,
                   std::shared_ptr<SIPCCMsg_Client_MonitRequest> request, uint32_t requester_ip,
                   uint16_t requester_port);

    void start() override;

    std::shared_ptr<local_call> call;
    std::shared_ptr<SIPCCMsg_Client_MonitRequest> request;
    uint32_t requester_ip;    // network order
    uint16_t requester_port;  // network order

private:
    void refuse();
    void accept();

    conf* configuration;
};

}  // namespace quorvex
