/*
 * Runs the hold as two request and reply steps and touches the agent's call slots only at the end.
 * start asks for the hold, its confirmation triggers the state query, and the Holding reply swaps
 * the active and held calls. waiting_ is set before each request goes out, and awaited uses it to
 * tell which of the two replies counts.
 */
#include "service/actions/hold_call.h"

#include "service/foundation/Logging.h"
#include "service/media/audio_stream.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;
constexpr int32_t kConnectionHeld = 4;

}  // namespace

// The call is taken here, so each later step works on this same record; it may be null, which
// start checks.
hold_call::hold_call(action_user* user, agent* owner, std::string name, std::shared_ptr<transport_client> transport)
    : checked_action(user, owner, std::move(name), std::move(transport)), call(owner->get_active_call())
{
}

const message_map* hold_call::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_UState, Type_UState_AgentHoldCallConf, &hold_call::on_hold_call_conf),
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &hold_call::on_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

// The class alone decides, because the map has a single type for each of its two classes.
bool hold_call::awaited(int32_t msg_class, int32_t, const char*, int32_t) const
{
    return waiting_ == (msg_class == Class_UState ? wait::hold : wait::state);
}

void hold_call::start()
{
    set_timeout(kTimeoutMs);
    if (!call) {
        LOG_INFO << name() << ": no active call to hold";
        failed();
        return;
    }
    waiting_ = wait::hold;
    const server_endpoint ustate = user_state_server(*configuration);
    send_agent_hold_call(ustate.ip, ustate.port, get_transaction(), configuration->loginSucc.managerID, call->remote);
}

QUORVEX_HANDLER(hold_call::on_hold_call_conf)
{
    const auto reply = decoded<SIPCCMsg_UState_AgentHoldCallConf>(data, length);
    if (!reply) return true;
    // A refused hold ends through finished, with the agent's state and both call slots as they
    // were.
    if (reply->bHoldSucc == 0) {
        waiting_ = wait::nothing;
        finished();
        return true;
    }
    if (connection* me = call->find_connection(call->local)) me->role = kConnectionHeld;
    waiting_ = wait::state;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, Holding, 0, 0, -1, "");
    owner()->notify_system_msg("<LC>STRING_HOLD_CALL</LC>");
    return true;
}

QUORVEX_HANDLER(hold_call::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    agent& a = *owner();
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    // The state is recorded even when it is not Holding, but waiting_ stays at state, so a later
    // Holding reply can still complete the action.
    if (reply->agentState != Holding) return false;
    waiting_ = wait::nothing;
    CSendSMSForTemplate& sms = a.sms_sender;
    sms.held_sms_callee_id = std::exchange(sms.sms_callee_id, "");
    sms.held_sms_direction = std::exchange(sms.sms_direction, "");
    // A swap, not a move: with A active and B held, B becomes active and A held; with nothing
    // held, the active slot ends up empty.
    std::swap(a.active_call, a.held_call);
    if (const std::shared_ptr<audio_stream> stream = call->get_audio_stream()) stream->modify_stream(kModeHeld);
    finished();
    return true;
}

}  // namespace quorvex
