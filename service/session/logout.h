#pragma once
// The logout action, which tells the ACD and the user-state server that the agent leaves, and the
// forced logout that the ACD orders, which hangs up first and then ends the agent's work.

#include "service/session/action.h"

#include <memory>
#include <string>

namespace quorvex {

class logout : public action {
public:
    static constexpr const char* kName = "logout action";

    logout(action_user* user, agent* owner, std::shared_ptr<transport_client> transport, std::string account);
    void start() override;

private:
    std::string account_;
};

class force_logout : public action, public action_user {
public:
    static constexpr const char* kName = "force logout action";

    force_logout(action_user* user, agent* owner, std::shared_ptr<transport_client> transport);

    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    void start() override;
    void cancel(any reason) override;
    // Its own time-out still ends the session: a conference leave may wait for reports that never come.
    void on_timer_expired() override;

    void on_action_finished() override { finish(); }
    void on_action_canceled(any) override { finish(); }
    void on_action_failed() override { finish(); }
    void on_action_timeout() override { finish(); }

private:
    void finish();

    std::shared_ptr<action> sub_action_;
};

// The hang-up that a logout in this agent state needs, with the given user; nullptr when the state
// has no call to hang up. The call actions provide it.
std::shared_ptr<action> make_hang_up_action(agent& owner, action_user* user, int32_t state, bool for_logout);

}  // namespace quorvex
