#pragma once
// The actions whose constructors the framework shares: each keeps what its work needs from the
// agent when it is made. What each does when started belongs to its own file.

#include "service/protocol/conf.h"
#include "service/session/action.h"
#include "service/session/local_call.h"

#include <memory>
#include <string>

namespace quorvex {

class set_agent_state_action : public action {
public:
    set_agent_state_action(action_user* user, agent* owner, std::shared_ptr<transport_client> transport,
                           int32_t state, int32_t park_reason_id, std::string name, const std::string& unused_text);

    // Asks the ACD for the state; the state changes only by the ACD's answer (agent_state_commands.cpp).
    void start() override;
    const message_map* get_message_map() const override;
    bool on_query_state_conf(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                             int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port);
    // The reason's text from the login's park reasons; empty for an unknown id.
    std::string get_park_reason(int32_t id) const;

    conf* configuration;
    int32_t state;
    int32_t park_reason_id;
};

}  // namespace quorvex
