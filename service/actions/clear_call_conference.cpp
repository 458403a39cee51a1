/*
 * Ends or leaves a three-party call, or reacts to another party's leaving. start() follows the
 * report the action was made with, or else the agent's own wish through end_or_leave(). Later
 * releases pass awaited() first, lower the member count kept in the call's attributes, and lead to
 * a finish, to an end of the conference or to a state request. Once ask_state() has set
 * waiting_state_, only the ACD's state answer is accepted, and that answer completes the action.
 */
#include "service/actions/clear_call_conference.h"

#include "service/actions/conference.h"
#include "service/foundation/Logging.h"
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
// The conference type for which a user-state release by itself ends the agent's part.
constexpr int32_t kConferenceOfOutsideCalls = 2;
constexpr int32_t kPartyAgent = 1;

}  // namespace

// Keeps the conference call as it was at construction and the report that caused the action; an
// empty report means the agent asked for it.
clear_call_conference::clear_call_conference(action_user* user, agent* owner, bool force, conference_report made_by,
                                             std::string name, std::shared_ptr<transport_client> transport)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      conf_call(owner->get_active_call()),
      force_end(force),
      report(std::move(made_by))
{
}

const message_map* clear_call_conference::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_UState, Type_UState_CallReleased, &clear_call_conference::on_ustate_call_released),
        map_row(Class_ACD, Type_ACD_CallReleased, &clear_call_conference::on_call_released),
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &clear_call_conference::on_agent_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool clear_call_conference::is_member(const std::string& party) const
{
    return conf_call && const_cast<local_call&>(*conf_call).find_connection(party) != nullptr;
}

// Decides what checked_action lets through. The state answer counts only after ask_state(),
// releases only before it. Undecodable data is never awaited.
bool clear_call_conference::awaited(int32_t msg_class, int32_t msg_type, const char* data, int32_t length) const
{
    if (msg_type == Type_ACD_AgentQueryStateConf) return waiting_state_;
    if (waiting_state_) return false;  // the part is over; a release now is a repeat
    // A release counts only for a party of this conference.
    if (msg_class == Class_UState) {
        SIPCCMsg_UState_CallReleased release;
        return decode_or_drop(data, length, release) && is_member(release.get_the_other_party());
    }
    SIPCCMsg_ACD_CallReleased release;
    // A release with a positive talkType passes without a membership check, so that
    // on_call_released() can log it and take it off the queue of unanswered messages.
    return decode_or_drop(data, length, release) && (release.talkType > 0 || is_member(release.get_released_party()));
}

int32_t clear_call_conference::next_state() const
{
    return configuration->loginSucc.remindProcessTime != 0 ? BackProcess : Waiting;
}

void clear_call_conference::ask_state(int32_t state)
{
    // From here on releases are refused, so the conference cannot be ended twice while the answer
    // is under way.
    waiting_state_ = true;
    const server_endpoint acd = acd_server(*configuration);
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, state, 0, 0, -1, "");
}

void clear_call_conference::start()
{
    set_timeout(kTimeoutMs);
    const server_endpoint text = text_chat_server(*configuration);
    send_logout_from_text(text.ip, text.port, owner()->transport, configuration->agentAccount);
    // A report given at construction is handled directly, without passing awaited(). The first one
    // present wins: host ended, then party released, then member left.
    if (report.host_ended) return on_host_ended();
    if (report.released) return on_party_released(*report.released);
    if (report.member_left) return on_member_left(*report.member_left);
    // An agent's own request without three connections fails. end_or_leave() meets the same
    // condition by asking for a state instead, because there a conference is already breaking up.
    if (!conf_call || conf_call->connections.size() < 3) {
        LOG_INFO << name() << ": no conference call to clear";
        failed();
        return;
    }
    end_or_leave();
}

void clear_call_conference::end_or_leave()
{
    if (!conf_call || conf_call->connections.size() < 3) {
        LOG_INFO << name() << ": no conference call to end or leave";
        ask_state(next_state());
        return;
    }
    const int32_t members = call_int(*conf_call, conference::kConfMemCount);
    const int32_t s = owner()->agent_state;
    const std::vector<connection>& parties = conf_call->connections;
    const std::string& account = configuration->agentAccount;
    // The agent merely leaves if not presiding or if more than two members remain. A presiding
    // agent with 3 members therefore hangs up, while one with 2 ends the conference for all;
    // force_end always ends it.
    if (!force_end && (s != ConferencePreside || members > 2)) {
        const int32_t join_type = s != ConferencePreside ? 1 : 0;
        // Names the third party only when the presiding agent's conference has an agent in first
        // place; otherwise it is empty. The size check above makes index 2 valid.
        const std::string other =
            parties[0].device.type == kPartyAgent && s == ConferencePreside ? parties[2].device.id : std::string();
        const server_endpoint acd = acd_server(*configuration);
        send_agent_hangup_call(acd.ip, acd.port, get_transaction(), account, other, join_type, false, "");
        const server_endpoint ustate = user_state_server(*configuration);
        // Both servers are told. No state is asked for yet: the release that follows brings the
        // action on.
        send_agent_hangup_call(ustate.ip, ustate.port, get_transaction(), account, parties[0].device.name, join_type,
                               false, "");
        return;
    }
    const int32_t type = call_int(*conf_call, conference::kConfType);
    const std::string& manager = configuration->loginSucc.managerID;
    // Both servers get the end of the conference, and the state is requested right after, without
    // waiting for either to confirm.
    for (const server_endpoint& server : {user_state_server(*configuration), acd_server(*configuration)}) {
        send_conference_end(server.ip, server.port, owner()->transport, parties[0].device.name,
                            parties[1].device.name, parties[2].device.id, type, manager);
    }
    owner()->notify_system_msg("<LC>STRING_HAS_END_3RD_TALK</LC>");
    ask_state(next_state());
}

void clear_call_conference::on_host_ended()
{
    owner()->notify_system_msg("三方通话被主持人结束");
    ask_state(next_state());
}

// Takes one off the count and stores it back into the call, so the next report starts from the new
// number: 3 becomes 2. Returns 0 without a call, which callers treat as too few members.
int32_t clear_call_conference::members_after_one_left()
{
    if (!conf_call) return 0;
    const int32_t members = call_int(*conf_call, conference::kConfMemCount) - 1;
    conf_call->attributes[conference::kConfMemCount] = members;
    return members;
}

QUORVEX_HANDLER(clear_call_conference::on_ustate_call_released)
{
    if (!decoded<SIPCCMsg_UState_CallReleased>(data, length)) return true;
    members_after_one_left();
    // conf_call is set here, since awaited() accepted the release only for one of its parties. For
    // other conference types the action goes on waiting after counting.
    if (call_int(*conf_call, conference::kConfType) != kConferenceOfOutsideCalls) return true;
    owner()->notify_system_msg("<LC>STRING_END_3RD_TALK</LC>");
    ask_state(next_state());
    return true;
}

QUORVEX_HANDLER(clear_call_conference::on_call_released)
{
    const auto release = decoded<SIPCCMsg_ACD_CallReleased>(data, length);
    if (!release) return true;
    if (release->talkType >= 1) {
        LOG_WARN << "text talk released; text talks are not part of this service yet";
        return true;
    }
    on_party_released(*release);
    return true;
}

// Decides by the agent's role and who left. For a presiding agent, a flagged release ends the
// part, two remaining members let the talk go on, fewer than two end it, and more than two change
// only the count. For any other agent an unflagged release ends the part, while a flagged one with
// two members left asks to make the agent preside.
void clear_call_conference::on_party_released(const SIPCCMsg_ACD_CallReleased& release)
{
    const int32_t members = members_after_one_left();
    agent& a = *owner();
    if (a.agent_state == ConferencePreside) {
        if (release.bIsPresideAgent) {
            a.notify_system_msg("<LC>STRING_END_3RD_TALK</LC>");
            ask_state(next_state());
        } else if (members == 2) {
            a.notify_system_msg("<LC>STRING_TALK_MEMBER</LC>[" + release.get_released_party() +
                                "]<LC>STRING_LEAVE_3RD_TALK</LC>");
            finished();
        } else if (members < 2) {
            end_or_leave();
        }
        return;
    }
    if (!release.bIsPresideAgent) {
        a.notify_system_msg("<LC>STRING_END_3RD_TALK</LC>");
        ask_state(next_state());
    } else if (members == 2) {
        a.notify_system_msg("<LC>STRING_END_3RD_TALK_AND_HOLD</LC>");
        ask_state(ConferencePreside);
    } else {
        end_or_leave();
    }
}

void clear_call_conference::on_member_left(const SIPCCMsg_ACD_UserLeaveConference& left)
{
    const int32_t members = members_after_one_left();
    agent& a = *owner();
    a.notify_system_msg("<LC>STRING_TALK_MEMBER</LC>[" + left.leaveUserName + "]<LC>STRING_LEAVE_3RD_TALK</LC>");
    const bool hosting = a.agent_state == ConferencePreside;
    // Returns without finishing, so the action stays open for further releases. With exactly two
    // members left, or when not presiding, it finishes below.
    if (hosting && members > 2) return;
    if (hosting && members < 2) return end_or_leave();
    finished();
}

QUORVEX_HANDLER(clear_call_conference::on_agent_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    agent& a = *owner();
    // Applied whatever the state is, before the switch decides whether the action is done.
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    switch (reply->agentState) {
    case Waiting:
    case BackProcess:
        waiting_state_ = false;
        a.reset_call();
        a.drop_held_call();
        finished();
        break;
    // The agent now presides over the rest of the conference, so neither call is dropped.
    case ConferencePreside:
        waiting_state_ = false;
        finished();
        break;
    default:
        // waiting_state_ stays set, so a later answer with an expected state can still finish the
        // action before its timeout.
        LOG_INFO << "非预期的状态";
        break;
    }
    return true;
}

}  // namespace quorvex
