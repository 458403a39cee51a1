#pragma once
// Puts the agent's talking call on hold: the user-state server holds the party, then the ACD moves
// the agent to Holding, and only that confirmation moves the call records and silences the audio.

#include "service/actions/checked_action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <memory>
#include <string>

namespace quorvex {

class hold_call : public checked_action {
public:
    static constexpr const char* kName = "hold call action";

    hold_call(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<local_call> call;

private:
    enum class wait { nothing, hold, state };

    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_hold_call_conf);
    QUORVEX_HANDLER(on_query_state_conf);

    wait waiting_ = wait::nothing;
};

}  // namespace quorvex
