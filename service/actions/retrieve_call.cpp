/*
 * Brings the held call back with two requests sent one after the other: the un-hold to the
 * user-state server and the query for Talking to the ACD. Only the ACD's answer is waited for,
 * with state_asked_ opening the action to it. Once Talking is confirmed, the held and active
 * records change places, the stream goes back to talking mode and the action finishes.
 */
#include "service/actions/retrieve_call.h"

#include "service/actions/call_media.h"

#include "service/foundation/Logging.h"
#include "service/media/audio_stream.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;

}  // namespace

// The held call is picked when the action is built, not when it starts; start() fails if there was
// none at that moment.
retrieve_call::retrieve_call(action_user* user, agent* owner, std::string name,
                             std::shared_ptr<transport_client> transport)
    : checked_action(user, owner, std::move(name), std::move(transport)), call(owner->get_held_call())
{
}

const message_map* retrieve_call::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &retrieve_call::on_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool retrieve_call::awaited(int32_t, int32_t, const char*, int32_t) const { return state_asked_; }

void retrieve_call::start()
{
    set_timeout(kTimeoutMs);
    if (!call) {
        LOG_INFO << name() << ": no held call to take back";
        failed();
        return;
    }
    const server_endpoint ustate = user_state_server(*configuration);
    send_agent_unhold_call(ustate.ip, ustate.port, get_transaction(), call->remote);
    // Set before the query goes out, so that awaited() already accepts the answer.
    state_asked_ = true;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, Talking, 0, 0, -1, "");
}

QUORVEX_HANDLER(retrieve_call::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    agent& a = *owner();
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    // Any other state is recorded on the agent but does not end the action: state_asked_ stays
    // set, and a later answer of Talking can still complete it.
    if (reply->agentState != Talking) return false;
    state_asked_ = false;
    CSendSMSForTemplate& sms = a.sms_sender;
    // exchange() empties the held fields while it restores them, so the same SMS context is not
    // left behind for another held call.
    sms.sms_callee_id = std::exchange(sms.held_sms_callee_id, "");
    sms.sms_direction = std::exchange(sms.held_sms_direction, "");
    a.notify_system_msg("<LC>STRING_CONNECT_SUCC</LC>");
    // The swap must come before the stream is fetched, because only then is active_call the call
    // taken back. Whatever was active lands in the held place; with no active call that place
    // becomes empty.
    std::swap(a.active_call, a.held_call);
    if (const std::shared_ptr<audio_stream> stream = a.active_call ? a.active_call->get_audio_stream() : nullptr) {
        stream->modify_stream(kModeTalking);
        monitor_quality(a, *stream);
    }
    finished();
    return true;
}

}  // namespace quorvex
