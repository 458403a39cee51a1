#include "service/session/step_actions.h"

#include "service/session/agent.h"

#include <utility>

namespace quorvex {
namespace {

conf* configuration_of(agent* owner) { return owner != nullptr ? owner->configuration.get() : nullptr; }

}  // namespace

// An empty number stays empty: there is no last character to drop.
query_extno_info::query_extno_info(action_user* user, agent* owner, std::string name,
                                   std::shared_ptr<transport_client> transport, const std::string& dialled)
    : action(user, owner, std::move(name), std::move(transport)),
      configuration(configuration_of(owner)),
      number(dialled.empty() ? dialled : dialled.substr(0, dialled.size() - 1))
{
}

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
