#pragma once
// Joins a three-party call that another agent hosts: on the ACD's announcement a conference call
// record and one stream to the gateway's mixer replace the agent's active call, and the ACD moves
// the agent to ConferenceJoin. Without an active call that has a stream there is nothing to join
// from: the action fails with a message to the agent.

#include "service/actions/checked_action.h"
#include "service/foundation/messaging/gw_hb_checker.h"
#include "service/media/stream_param.h"
#include "service/protocol/conference_messages.h"
#include "service/session/agent.h"
#include "service/session/local_call.h"

#include <functional>
#include <memory>
#include <string>

namespace quorvex {

class audio_stream;

class join_conference : public checked_action {
public:
    static constexpr const char* kName = "join conference action";

    join_conference(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport,
                    std::shared_ptr<SIPCCMsg_ACD_ConferenceStart> announcement);

    const message_map* get_message_map() const override;
    void start() override;

    std::shared_ptr<SIPCCMsg_ACD_ConferenceStart> announcement;
    std::shared_ptr<local_call> conference_call;

    // Replaceable by tests.
    std::shared_ptr<gw_hb_checker> probes;
    std::function<std::shared_ptr<audio_stream>(const stream_param&)> make_stream;

private:
    bool awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const override;
    QUORVEX_HANDLER(on_query_state_conf);

    bool set_up(const local_call& joined_from);
    stream_param conference_params(const audio_stream& leg) const;

    bool waiting_state_ = false;
};

}  // namespace quorvex
