#pragma once
// The monitored agent's side of a listen-in's end: the supervisor's destination leaves the call's
// recording channel.

#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <memory>
#include <string>

namespace quorvex {

class monitor_on_stop : public action {
public:
    static constexpr const char* kName = "monitor_on_stop action";

    monitor_on_stop(action_user* user, agent* owner, std::shared_ptr<transport_client> transport,
                    std::string supervisor);

    void start() override;

    std::shared_ptr<local_call> call;
    std::string supervisor;
};

}  // namespace quorvex
