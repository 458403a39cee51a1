#pragma once
// The consultative transfer: the agent holds a customer and talks to a third party; the servers are
// told to join the two, the caller numbers the calls took are handed back, and the ACD's move of the
// agent to after-call work or waiting ends the agent's part in both calls.

#include "service/actions/checked_action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <memory>
#include <string>

namespace quorvex {

class transfer_call : public checked_action {
public:
    static constexpr const char* kName = "transfer call action";
    static constexpr int32_t kUnit = 60;

    transfer_call(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<local_call> active_call;
    std::shared_ptr<local_call> held_call;

private:
    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_query_state_conf);

    void release_caller_numbers();
    void request_transfer(const call_device& dev, const call_device& held_dev);

    bool state_asked_ = false;
};

}  // namespace quorvex
