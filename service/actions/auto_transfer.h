#pragma once
// Transfers the agent's talking call to a fixed outside number in one command: hold the customer,
// dial the number, transfer; a dial that is abandoned or fails hangs up the dialled leg and takes
// the customer back. Each step is an ordinary call action whose outcome comes back here.

#include "service/session/action.h"
#include "service/session/agent.h"

#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class auto_transfer : public action, public action_user {
public:
    static constexpr const char* kName = "auto transfer action";
    static constexpr int32_t kTimeoutMs = 32000;

    using step_maker = std::function<std::shared_ptr<action>(action_user& user, const std::string& number)>;

    auto_transfer(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport,
                  std::string target);

    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    void start() override;
    void cancel(any reason) override;
    void on_timer_expired() override;

    void on_action_finished() override;
    void on_action_canceled(any reason) override;
    void on_action_failed() override;
    void on_action_timeout() override;

    const std::shared_ptr<action>& current_step() const { return step; }

    std::string target;
    std::shared_ptr<action> step;
    // The outside dial; tests put in their own.
    step_maker make_dial;

private:
    enum class step_kind { hold, dial, transfer, on_hook, retrieve };

    void run(step_kind kind, std::shared_ptr<action> next);
    void hang_up_dialled_leg();
    void take_customer_back();
    // Whether a step's outcome may still start anything.
    bool steps_go_on() const;

    step_kind kind_ = step_kind::hold;
    // A step after the hold failed: the customer is taken back and the outcome is failed.
    bool failing_ = false;
    bool expired_ = false;
};

}  // namespace quorvex
