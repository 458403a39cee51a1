/*
 * Runs the end of a call from start() to the ACD's answer about the agent's next state. start()
 * picks a target state, then hangs up, handles the release it was made with, or ends at once.
 * Release reports detach the call that ended and lead to query_state(), and
 * on_agent_query_state_conf() applies the state the ACD grants, clears what is left and finishes.
 * The flags released, state_asked and hung_up_at_user_state keep repeated or late reports from
 * being handled twice.
 */
#include "service/actions/clear_call.h"

#include "service/actions/call_senders.h"
#include "service/actions/caller_number_release.h"
#include "service/foundation/Logging.h"
#include "service/foundation/string_utils.h"
#include "service/media/audio_stream.h"
#include "service/media/play_sound.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_numbers.h"
#include "service/session/agent_states.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/session/ipccmsg_loop.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kTimeoutMs = 32000;

// The id of the call's other party: its second connection.
std::string other_party(const local_call& c) { return c.connections.size() > 1 ? c.connections[1].party_id : ""; }

// Drops the call's stream; a null call is accepted. The action's own pointers keep the call object
// alive after the agent has let go of it, so this may follow reset_call() or drop_held_call().
void release_stream(const std::shared_ptr<local_call>& c)
{
    if (c) c->set_audio_stream(nullptr);
}

}  // namespace

// Both calls are fixed at construction. Later reports are matched against these two, even when the
// agent no longer holds them.
clear_call::clear_call(action_user* user, agent* owner, bool long_ring, bool quiet_end, int32_t requested,
                       std::string name, std::shared_ptr<transport_client> transport)
    : action(user, owner, std::move(name), std::move(transport)),
      configuration(owner->configuration.get()),
      call(owner->get_active_call()),
      held(owner->get_held_call()),
      rang_long(long_ring),
      quiet(quiet_end),
      requested_state(requested)
{
}

clear_call::clear_call(action_user* user, agent* owner, bool long_ring, int32_t requested, std::string name,
                       std::shared_ptr<transport_client> transport, std::shared_ptr<SIPCCMsg_ACD_CallReleased> release)
    : clear_call(user, owner, long_ring, false, requested, std::move(name), std::move(transport))
{
    // A stored release makes start() process it in place of sending a hang-up. This form is never
    // quiet, since the delegated constructor gets false.
    acd_release = std::move(release);
}

bool clear_call::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                            const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    // True marks the refused message as handled, so it goes no further.
    if (!from_call_server(*configuration, msg_class, msg_type, ip, port)) return true;
    return action::on_message(transport, msg_class, msg_type, data, length, ip, port);
}

const message_map* clear_call::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_UState, Type_UState_CallReleased, &clear_call::on_ustate_call_released),
        map_row(Class_ACD, Type_ACD_CallReleased, &clear_call::on_acd_call_released),
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &clear_call::on_agent_query_state_conf),
        map_row(Class_ACD, Type_ACD_SetClientAgentState, &clear_call::on_set_client_agent_state),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool clear_call::logged_in_by_phone() const { return configuration->loginType == kLoginTypeBoundPhone; }

void clear_call::start()
{
    // Bounds the whole action, so a server that does not answer cannot keep it open.
    set_timeout(kTimeoutMs);
    play_sound(kSoundReleased);
    // The target state and the quality report both depend on the agent's state and call as they
    // were, so they come before the branches below, which may reset the call.
    compute_next_state();
    if (!speech_qualities_report()) LOG_INFO << "语音质量报告发送失败!";
    const server_endpoint text = text_chat_server(*configuration);
    send_logout_from_text(text.ip, text.port, owner()->transport, configuration->agentAccount);
    // A hang-up is sent only for a call that nobody has released yet and only when the login is
    // not by bound phone. A bound phone without a release skips the signalling and ends directly;
    // with neither call nor release, a reset remains.
    if (call && !logged_in_by_phone() && !acd_release) {
        hang_up();
    } else if (acd_release) {
        handle_release(*acd_release);
    } else if (logged_in_by_phone()) {
        end_without_release();
    } else {
        force_reset();
    }
}

// Chooses the state to ask for from the present one, then lets the caller's request override it.
// Idle states stay as they are, and a call ended beside a held one leads back to Holding. For
// example, Talking gives BackProcess when remindProcessTime is 30 and Waiting when it is 0.
void clear_call::compute_next_state()
{
    const int32_t s = owner()->agent_state;
    switch (s) {
    case Waiting:
    case Parking:
    case ForeProcess:
    case BackProcess:
        next_state = s;
        break;
    case Ringing:
        // A ring that went on too long parks the agent; a shorter one returns the agent to
        // Waiting.
        next_state = rang_long ? Parking : Waiting;
        break;
    case Talking:
    case OpTalking:
    case Holding:
    case Held:
        next_state = configuration->loginSucc.remindProcessTime != 0 ? BackProcess : Waiting;
        break;
    case Dialing:
        next_state = ForeProcess;
        break;
    case DialUnderHold:
    case TalkUnderHold:
        next_state = Holding;
        break;
    default:
        next_state = Waiting;
        break;
    }
    // -1 means that the caller asked for no particular state.
    if (requested_state == -1) return;
    // A request for BackProcess is turned into ForeProcess, in the stored request as well as in
    // the target.
    if (requested_state == BackProcess) {
        requested_state = next_state = ForeProcess;
    } else if (requested_state == Holding) {
        // Holding needs a held call to return to; without one the state computed above stands.
        if (held) next_state = Holding;
    } else {
        next_state = requested_state;
    }
}

// Sends a report only when the agent was talking and the stream exists but no media is flowing.
// False therefore also covers a call with flowing media or no stream, where no report is tried;
// start() only logs it.
bool clear_call::speech_qualities_report()
{
    const int32_t s = owner()->agent_state;
    bool sent = false;
    if ((s == Talking || s == OpTalking || s == TalkUnderHold) && call) {
        const std::shared_ptr<audio_stream> stream = call->get_audio_stream();
        if (stream) {
            if (stream->is_media_flowing()) {
                LOG_INFO << "audio_stream有收到网关的语音包!";
            } else if (owner()->route_selector) {
                sent = owner()->route_selector->SendAgentReport(get_transaction(), configuration->agentAccount);
            }
        }
    }
    LOG_INFO << "clear_call::SpeechQualitiesReport" << (sent ? "成功!" : "");
    return sent;
}

// Picks the server by the kind of the remote party: users and voice gateways go to the user-state
// server, departments and web agents to the ACD, and agents or clients to the area-code server or
// the ACD depending on client_target. The action then waits for a release report or the request's
// timeout.
void clear_call::hang_up()
{
    const call_device* remote = call->get_remote_device();
    server_endpoint server;
    if (remote != nullptr) {
        switch (remote->type) {
        case CallParty_User:
        case CallParty_VoiceGateWay:
            server = user_state_server(*configuration);
            // Remembered because the ACD may report the same end as well; handle_release() uses it
            // to ignore that report once.
            hung_up_at_user_state = true;
            break;
        case CallParty_Agent:
        case CallParty_CClient:
            server = call->client_target ? area_code_server(*configuration) : acd_server(*configuration);
            break;
        case CallParty_Department:
        case CallParty_WebPstnAgent:
            server = acd_server(*configuration);
            break;
        default:
            break;
        }
    }
    // An unknown party type leaves the server at zero, as does a server missing from the
    // configuration. Nobody could answer then, so the action resets at once.
    if (remote == nullptr || server.ip == 0 || server.port == 0) {
        force_reset();
        return;
    }
    const std::string& account = configuration->agentAccount;
    // The 1 or 0 tells whether somebody else placed the call: with account 1001 and calling 1001
    // it is 0, with calling 2002 it is 1. The next flag is false only for a department.
    send_agent_hangup_call(server.ip, server.port, get_transaction(), account, remote->id,
                           call->calling != account ? 1 : 0, remote->type != CallParty_Department, call->call_id);
}

// A release that concerns neither call ends in a reset; it is still this action's message, so the
// agent never starts a second clear call for it.
QUORVEX_HANDLER(clear_call::on_ustate_call_released)
{
    const auto report = decoded<SIPCCMsg_UState_CallReleased>(data, length);
    if (!report) return true;
    // Must come before the comparisons: call and held keep pointing at an ended call, so a
    // repeated report would match again and ask for the state a second time.
    if (already_released(report->get_the_other_party())) return true;
    agent& a = *owner();
    int32_t state = next_state;
    if (call && report->theOtherParty == other_party(*call)) {
        a.reset_call();
        release_stream(call);
        released = call;
        // With a held call left, the agent goes back to it whatever state was computed or
        // requested.
        state = held ? Holding : next_state;
    } else if (held && other_party(*held) == report->theOtherParty) {
        a.drop_held_call();
        release_stream(held);
        released = held;
        // The active call goes on when the held one ends, so the computed idle state does not
        // apply.
        state = Talking;
    } else {
        force_reset();
        return true;
    }
    request_next_state(state);
    return true;
}

QUORVEX_HANDLER(clear_call::on_acd_call_released)
{
    const auto release = decoded<SIPCCMsg_ACD_CallReleased>(data, length);
    if (!release) return true;
    handle_release(*release);
    return true;
}

// Handles the ACD's release, whether it arrived as a message or came with the constructor. It
// finds which of the two calls has the released party, detaches that call and asks for the state
// that suits the other one.
void clear_call::handle_release(const SIPCCMsg_ACD_CallReleased& release)
{
    agent& a = *owner();
    // The agent hung up at the user-state server, whose own report drives the end. The flag is
    // cleared here, so a second ACD release is no longer skipped and can still end the call.
    if (call && !logged_in_by_phone() && !acd_release && hung_up_at_user_state) {
        const int32_t s = a.agent_state;
        if (s == Ringing || s == Talking || s == Dialing) {
            hung_up_at_user_state = false;
            LOG_INFO << "坐席已主动向ustate挂机，忽略ACD_callRelease";
            return;
        }
    }
    if (already_released(release.releasedParty.value_or(""))) return;
    const bool check_caller = counts_caller_numbers(*configuration);
    if (call && call->find_connection(release.releasedParty.value_or("")) != nullptr) {
        a.reset_call();
        release_stream(call);
        released = call;
        if (logged_in_by_phone()) {
            // A bound-phone login waits 3000 ms for the ACD to set the agent's state by itself.
            // The lambda owns the action, so it still exists when the timer fires; an outcome
            // already reported or a state already seen makes the timer do nothing.
            std::shared_ptr<clear_call> self = std::static_pointer_cast<clear_call>(shared_from_this());
            ipccmsg_loop* loop = a.loop;
            on_loop_after(loop, kLoginTypeOneWaitMs, [self] {
                if (self->outcome_reported()) return;
                if (self->agent_state_seen) {
                    LOG_INFO << "is_recv_SetClientAgentState2已经是true";
                    return;
                }
                self->end_without_release();
            });
            return;
        }
        // Hands the number back here only if a held call remains. Otherwise request_next_state()
        // decides, by the agent's state and the call's type and direction.
        if (held && check_caller && call->get_direction_kind() < local_call::kBetweenAgents) {
            LOG_INFO << "通话或者保持下通话，客户挂机，座席回到等待或者保持";
            release_caller_number(*call);
        }
        request_next_state(held ? Holding : next_state);
        return;
    }
    if (held && held->find_connection(release.releasedParty.value_or("")) != nullptr) {
        if (check_caller && held->get_direction_kind() < local_call::kBetweenAgents) {
            LOG_INFO << "保持，保持下外呼或者保持下通话，被保持的客户挂机，座席回到等待，外呼或者通话";
            // Besides returning the held caller's number, this sets the flag that stops
            // request_next_state() from also returning the number of the active call, which may
            // still be going on.
            release_caller_number(*held);
        }
        a.drop_held_call();
        release_stream(held);
        released = held;
        // A remaining active call means Talking; without one the computed state is used.
        request_next_state(call ? Talking : next_state);
        return;
    }
    LOG_INFO << "in clear_call非当前通话消息，忽略";
    force_reset();
}

// A second report for the call already released (the answer to a re-sent hang-up, or the other
// server's report of the same end) changes nothing.
bool clear_call::already_released(const std::string& party) const
{
    if (!released || released->find_connection(party) == nullptr) return false;
    LOG_INFO << "release of the call already released ignored";
    return true;
}

void clear_call::release_caller_number(const local_call& c)
{
    // Set so that the request_next_state() call that follows does not hand back a number again.
    caller_number_released = true;
    const server_endpoint center = data_center_server(*configuration);
    send_calling_num_release(center.ip, center.port, get_transaction(), configuration->loginSucc.managerID,
                             configuration->agentAccount, c.pass_through_number);
}

// Returns the active call's number if that is still due, then asks the ACD for the state. The flag
// covers one step only and is cleared here, ready for a later release.
void clear_call::request_next_state(int32_t state)
{
    const int32_t s = owner()->agent_state;
    if (counts_caller_numbers(*configuration) && !caller_number_released && (s == Talking || s == TalkUnderHold) &&
        call && call->call_type != 0 && call->direction != 0) {
        release_caller_number(*call);
    }
    caller_number_released = false;
    query_state(state);
}

void clear_call::query_state(int32_t state)
{
    const server_endpoint acd = acd_server(*configuration);
    // Set before sending, as on_agent_query_state_conf() ignores an answer that nobody waits for.
    // The agent's state changes only with that answer, not here.
    state_asked = true;
    send_agent_query_state(acd.ip, acd.port, get_transaction(), configuration->agentAccount, state, 0, 0, -1, "");
}

// Ends both calls without a party's release to go by: for a bound phone at start, after its wait,
// or when the ACD sets the state. If no release came, released is null and the later notice naming
// the party is skipped, so this general one informs the user.
void clear_call::end_without_release()
{
    agent& a = *owner();
    a.reset_call();
    a.drop_held_call();
    request_next_state(next_state);
    a.notify_system_msg("通话结束");
}

// The customer whose call ended gets the hang-up SMS; the context of that call is then cleared.
void clear_call::send_hang_up_sms(int32_t old_state, int32_t new_state)
{
    CSendSMSForTemplate& sms = owner()->sms_sender;
    // The change of state tells which call ended. TalkUnderHold to Holding means the active one
    // did, TalkUnderHold to Talking the held one. A change not listed, such as Talking to
    // ForeProcess, sends nothing.
    const bool active = (old_state == Talking && (new_state == Waiting || new_state == BackProcess)) ||
                        (old_state == TalkUnderHold && new_state == Holding);
    const bool held = (old_state == TalkUnderHold && new_state == Talking) ||
                      (old_state == Holding && (new_state == Waiting || new_state == BackProcess)) ||
                      (old_state == DialUnderHold && new_state == Dialing);
    // References, so that clearing them below empties the sender's own fields and the same call
    // cannot trigger a second SMS.
    std::string& callee = held ? sms.held_sms_callee_id : sms.sms_callee_id;
    std::string& direction = held ? sms.held_sms_direction : sms.sms_direction;
    if (!active && !held) return;
    sms.SendSMS(callee, sms.sms_invoke_id, direction, "phone", "", "HANGUP");
    callee.clear();
    direction.clear();
}

QUORVEX_HANDLER(clear_call::on_agent_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    // An answer with no request waiting (one meant for the action before) must not end this one.
    if (!state_asked) {
        LOG_INFO << "agent state answer not asked for ignored";
        return true;
    }
    state_asked = false;
    agent& a = *owner();
    // Must run before set_agent_state(), since it compares the old state with the new.
    send_hang_up_sms(static_cast<int32_t>(a.agent_state), reply->agentState);
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    // Names the party that is not the agent's side by direction: calling for 0, called otherwise.
    // Text up to the first colon is cut, so "x:1001" becomes "1001", and the number is masked if
    // the login hides phones.
    const auto call_over_notice = [this, &a] {
        if (!released) return;
        std::string party = released->direction == 0 ? released->calling : released->called;
        const size_t colon = party.find(':');
        if (colon != std::string::npos) party.erase(0, colon + 1);
        if (!party.empty() && !quiet) {
            a.notify_system_msg("<LC>STRING_AND</LC> " +
                                mask_phone_number(party, configuration->loginSucc.bHidePhone != 0) +
                                "<LC>STRING_CALL_FINISH</LC>");
        }
    };
    // Goes by the state the ACD granted, which may differ from the one asked for. Idle states
    // clear both calls, Holding leaves the held call in place, and Talking drops only the held
    // one.
    switch (reply->agentState) {
    case Waiting:
    case Parking:
    case ForeProcess:
    case BackProcess:
        call_over_notice();
        if (rang_long) a.notify_system_msg("<LC>STRING_OVER_2OS</LC>");
        a.reset_call();
        a.drop_held_call();
        finished();
        return true;
    case Holding:
        call_over_notice();
        finished();
        return true;
    case Talking:
        a.drop_held_call();
        finished();
        return true;
    default:
        a.reset_call();
        a.drop_held_call();
        finished();
        // An unexpected state still ends the action, but false leaves the message open to further
        // handling.
        return false;
    }
}

QUORVEX_HANDLER(clear_call::on_set_client_agent_state)
{
    if (!decoded<SIPCCMsg_ACD_SetClientAgentState>(data, length)) return true;
    if (agent_state_seen) {
        LOG_INFO << "is_recv_SetClientAgentState已经是true";
        return true;
    }
    // Also read by the bound-phone timer in handle_release(), so the call is not ended a second
    // time when the wait runs out.
    agent_state_seen = true;
    end_without_release();
    return true;
}

// The way out when no release can be matched or no server reached. It asks through query_state()
// directly, so no caller number is handed back on this path.
void clear_call::force_reset()
{
    LOG_WARN << "!!!!!!!!!!!!!!!!!!!!!!!!reset!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
    // Makes a late release of this call count as a repeat, and gives the closing notice its party.
    released = call;
    agent& a = *owner();
    a.reset_call();
    const int32_t s = a.agent_state;
    // An agent already idle needs no new state, so the action finishes without asking the ACD.
    if (s == Waiting || s == Parking || s == ForeProcess || s == BackProcess) {
        finished();
        return;
    }
    query_state(next_state);
}

bool clear_call::on_request_timeout(const std::shared_ptr<ext_ipcc_message>& request,
                                    const std::shared_ptr<ext_timer>&)
{
    if (request->request_type == Type_Client_WebPSTNHangup_Temp) return true;
    if (request->request_type == Type_Client_AgentHangupCall) {
        // With kHangupRetries at 3, the first three expiries raise the counter from 0 to 3 and go
        // to the agent's timeout handling; the fourth gives up and resets.
        if (hangup_expiries >= kHangupRetries) {
            force_reset();
            return true;
        }
        ++hangup_expiries;
    }
    owner()->on_key_server_request_timeout(request);
    return false;
}

}  // namespace quorvex
