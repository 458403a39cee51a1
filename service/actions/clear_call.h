/*
 * Holds the state of one call ending, from the choice of constructor to the ACD's answer. The
 * constructor decides whether start() sends a hang-up or works on a release already received. From
 * then on the message handlers and the request timeout drive the private steps, which share the
 * two calls taken at construction and the flags below. A new path should end in
 * request_next_state(), query_state() or finished(), or the action stays open until its timeout.
 */
#pragma once
// Ends the agent's part in a call and brings the agent to its next state: on the agent's own
// hang-up, or from the ACD's report that a party of the call was released.

#include "service/protocol/call_messages.h"
#include "service/protocol/conf.h"
#include "service/session/action.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

class clear_call : public action {
public:
    static constexpr const char* kName = "clear call action";
    static constexpr uint32_t kLoginTypeOneWaitMs = 3000;
    static constexpr int32_t kHangupRetries = 3;

    // The hang-up form.
    clear_call(action_user* user, agent* owner, bool rang_long, bool quiet, int32_t requested_state, std::string name,
               std::shared_ptr<transport_client> transport);
    // The release form.
    clear_call(action_user* user, agent* owner, bool rang_long, int32_t requested_state, std::string name,
               std::shared_ptr<transport_client> transport, std::shared_ptr<SIPCCMsg_ACD_CallReleased> release);

    // Checks the sender before the map is consulted.
    bool on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                    const char* data, int32_t length, uint32_t ip, uint16_t port) override;
    const message_map* get_message_map() const override;
    void start() override;
    bool on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                            const std::shared_ptr<ext_timer>& timer) override;

    // Set by the first SetClientAgentState; later ones are ignored.
    bool agent_state_seen = false;
    // Borrowed from the agent, not owned.
    conf* configuration;
    std::shared_ptr<local_call> call;
    std::shared_ptr<local_call> held;
    // The call that ended, null until one has; used to recognise repeated releases and to name the
    // party.
    std::shared_ptr<local_call> released;
    bool rang_long;
    int32_t hangup_expiries = 0;
    // Suppresses only the notice naming the party.
    bool quiet;
    // Overwritten by compute_next_state() in start().
    int32_t next_state = 1;
    // -1 for no request.
    int32_t requested_state;
    // Lets one ACD release be skipped after a hang-up at the user-state server.
    bool hung_up_at_user_state = false;
    // Holds until the next request_next_state().
    bool caller_number_released = false;
    bool state_asked = false;  // an agent-state request waits for its answer
    std::shared_ptr<SIPCCMsg_ACD_CallReleased> acd_release;

private:
    void send_hang_up_sms(int32_t old_state, int32_t new_state);
    QUORVEX_HANDLER(on_ustate_call_released);
    QUORVEX_HANDLER(on_acd_call_released);
    QUORVEX_HANDLER(on_agent_query_state_conf);
    QUORVEX_HANDLER(on_set_client_agent_state);

    void compute_next_state();
    bool speech_qualities_report();
    void hang_up();
    void handle_release(const SIPCCMsg_ACD_CallReleased& release);
    bool already_released(const std::string& party) const;
    void request_next_state(int32_t state);
    void release_caller_number(const local_call& c);
    void query_state(int32_t state);
    void end_without_release();
    void force_reset();
    bool logged_in_by_phone() const;
};

}  // namespace quorvex
