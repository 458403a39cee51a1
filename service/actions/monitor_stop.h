#pragma once
// The supervisor ends its listen-in: the monitored agent's service is told, and the listen-in call
// with its stream is dropped.

#include "service/session/action.h"
#include "service/session/agent.h"

#include <memory>

namespace quorvex {

class monitor_stop : public action {
public:
    static constexpr const char* kName = "monitor_stop action";

    monitor_stop(action_user* user, agent* owner, std::shared_ptr<transport_client> transport);

    void start() override;
};

}  // namespace quorvex
