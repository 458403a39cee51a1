#pragma once
// Ends this agent's part of a three-party call: it leaves the conference or ends it for everyone,
// and follows the platform's reports of a member leaving, a party releasing and the host ending.

#include "service/actions/checked_action.h"
#include "service/protocol/call_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvex {

// The report that made the clearing, if any; at most one is set.
struct conference_report {
    std::shared_ptr<SIPCCMsg_ACD_CallReleased> released;
    std::shared_ptr<SIPCCMsg_ACD_UserLeaveConference> member_left;
    std::shared_ptr<SIPCCMsg_ACD_ConferenceEnd> host_ended;
};

class clear_call_conference : public checked_action {
public:
    static constexpr const char* kName = "clear conference";
    static constexpr const char* kForcedLogoutName = "clear conference call action";

    clear_call_conference(action_user* user, agent* owner, bool force_end, conference_report report,
                          std::string name, std::shared_ptr<transport_client> transport);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<local_call> conf_call;
    bool force_end;
    conference_report report;

private:
    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_ustate_call_released);
    QUORVEX_HANDLER(on_call_released);
    QUORVEX_HANDLER(on_agent_query_state_conf);

    void end_or_leave();
    void on_host_ended();
    void on_party_released(const SIPCCMsg_ACD_CallReleased& release);
    void on_member_left(const SIPCCMsg_ACD_UserLeaveConference& left);
    int32_t members_after_one_left();
    void ask_state(int32_t state);
    int32_t next_state() const;
    bool is_member(const std::string& party) const;

    bool waiting_state_ = false;
};

}  // namespace quorvex
