#pragma once
// Takes the held call back: the un-hold goes to the user-state server without a reply, and the ACD's
// confirmation of Talking restores the call records, the hang-up SMS context and the audio.

#include "service/actions/checked_action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <memory>
#include <string>

namespace quorvex {

class retrieve_call : public checked_action {
public:
    static constexpr const char* kName = "retrieve call action";

    retrieve_call(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<local_call> call;

private:
    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_query_state_conf);

    bool state_asked_ = false;
};

}  // namespace quorvex
