#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/protocol/conference_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/server_ports.h"

// The desktop's conference commands and the ACD's conference reports. The reports are taken only
// from the ACD of this login and only while the agent is in a conference.

namespace quorvex {

QUORVEX_HANDLER(agent::on_ActionStartConference)
{
    if (current_action_ || agent_state != TalkUnderHold || !calls) return false;
    start_action(calls->make_conference(*this, 0, 0));
    return true;
}

QUORVEX_HANDLER(agent::on_ActionEndConference)
{
    if (current_action_ || agent_state != ConferencePreside || !calls) return true;
    start_action(calls->make_clear_call_conference(*this, *this, true));
    return true;
}

QUORVEX_HANDLER(agent::on_ACD_UserLeaveConference)
{
    if (!from_acd(*configuration, "conference member leave", ip, port)) return true;
    const auto left = decoded<SIPCCMsg_ACD_UserLeaveConference>(data, length);
    if (!left || current_action_ || !calls) return true;
    if (agent_state != ConferencePreside && agent_state != ConferenceJoin) return true;
    // The member the report names is the platform's own word: our record may know it by another name.
    start_action(calls->make_clear_conference_on_report(*this, nullptr, left, nullptr));
    return true;
}

QUORVEX_HANDLER(agent::on_ACD_ConferenceStart)
{
    if (!from_acd(*configuration, "conference start", ip, port)) return true;
    const auto announcement = decoded<SIPCCMsg_ACD_ConferenceStart>(data, length);
    if (!announcement || !calls) return true;
    start_action(calls->make_join_conference(*this, announcement));
    return true;
}

QUORVEX_HANDLER(agent::on_ACD_ConferenceEnd)
{
    if (!from_acd(*configuration, "conference end", ip, port)) return true;
    const auto ended = decoded<SIPCCMsg_ACD_ConferenceEnd>(data, length);
    if (!ended || current_action_ || !calls) return true;
    if (agent_state != ConferencePreside && agent_state != ConferenceJoin) return true;
    start_action(calls->make_clear_conference_on_report(*this, nullptr, nullptr, ended));
    return true;
}

}  // namespace quorvex
