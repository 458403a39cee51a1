#include "tools/platform_sim/platform.h"

#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"

#include <utility>

// Calls that an agent holds and takes back. The held call keeps its gateway line: the gateway's
// audio goes on, and the call is the agent's again once retrieved.

namespace platform_sim {

using namespace quorvex;

void platform::install_agent_call_answers()
{
    role& user_state = get(roles::user_state);

    // The hold is re-sent until the agent's state changes: a repeat finds the call held already.
    user_state.set_default_answer({Class_Client, Type_Client_AgentHoldCall}, [this](const received_message& m) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = sessions_.find(agent_at(m.from_ip, m.from_port));
            if (found != sessions_.end() && !found->second.party.empty()) {
                agent_session& s = found->second;
                s.held_call_id = std::exchange(s.call_id, std::string());
                s.held_party = std::exchange(s.party, std::string());
            }
        }
        auto held = std::make_shared<SIPCCMsg_UState_AgentHoldCallConf>();
        held->bHoldSucc = 1;
        return std::vector<outgoing>{{held, nullptr}};
    });

    // The agent's own state request (4) confirms the retrieve; the user-state server says nothing.
    user_state.set_default_answer({Class_Client, Type_Client_AgentUnHoldCall}, [this](const received_message& m) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = sessions_.find(agent_at(m.from_ip, m.from_port));
        if (found != sessions_.end() && !found->second.held_party.empty()) {
            agent_session& s = found->second;
            s.call_id = std::exchange(s.held_call_id, std::string());
            s.party = std::exchange(s.held_party, std::string());
        }
        return std::vector<outgoing>();
    });
}

std::string platform::agent_at(uint32_t ip, uint16_t port) const
{
    for (const auto& [name, s] : sessions_)
        if (s.ip == ip && s.port == port) return name;
    return std::string();
}

}  // namespace platform_sim
