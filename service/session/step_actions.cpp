/*
 * Builds the set-state action, passing the user, agent, name and transport to the base and keeping
 * the requested state, the park reason and the agent's configuration for its later work.
 */
#include "service/session/step_actions.h"

#include "service/session/agent.h"

#include <utility>

namespace quorvex {
namespace {

// The pointer is borrowed: the agent's configuration member keeps ownership. Without an agent it
// is null.
conf* configuration_of(agent* owner) { return owner != nullptr ? owner->configuration.get() : nullptr; }

}  // namespace

set_agent_state_action::set_agent_state_action(action_user* user, agent* owner,
                                               std::shared_ptr<transport_client> transport, int32_t requested_state,
                                               int32_t reason_id, std::string name, const std::string&)
    : action(user, owner, std::move(name), std::move(transport)),
      configuration(configuration_of(owner)),
      state(requested_state),
      park_reason_id(reason_id)
{
}

}  // namespace quorvex
