#pragma once
// Hands the agent's active call to the platform's voice response service (IVR). The blind form
// leaves the call there and moves the agent to after-call work or waiting; the waiting form holds
// the call's audio while the IVR has the customer and talks again once the ACD brings the call back.

#include "service/actions/checked_action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <memory>
#include <string>

namespace quorvex {

// What the IVR is told about the agent, the company and the call: 13 items joined by ";".
std::string ivr_uui_text(const conf& c, const local_call& call, const std::string& language_type,
                         const std::string& operation_type, const std::string& private_data);

// The IVR's business data, as the desktop passed it or as the login's defaults.
struct ivr_request {
    std::string private_data;
    std::string language_type;
    std::string operation_type;
};

class transfer_to_ivr : public checked_action {
public:
    static constexpr const char* kName = "transfer_to_ivr action";

    transfer_to_ivr(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport,
                    ivr_request request);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<local_call> call;
    const ivr_request request;

private:
    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_query_state_conf);

    bool state_asked_ = false;
};

class transfer_to_ivr_wait : public checked_action {
public:
    static constexpr const char* kName = "transfer_to_ivr_wait action";

    transfer_to_ivr_wait(action_user* user, agent* owner, std::string name,
                         std::shared_ptr<transport_client> transport, ivr_request request);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<local_call> call;
    const ivr_request request;

private:
    // to_ivr: the move to IVRnWait is asked; in_ivr: the IVR has the call; returning: the move back
    // to Talking is asked.
    enum class stage { idle, to_ivr, in_ivr, returning };

    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_query_state_conf);
    QUORVEX_HANDLER(on_return_to_agent);

    void ask_state(int32_t state);

    stage stage_ = stage::idle;
    // The ACD's return came before its confirmation of IVRnWait (a lost confirmation is re-asked).
    bool returned_early_ = false;
};

}  // namespace quorvex
