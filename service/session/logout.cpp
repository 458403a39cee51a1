/*
 * Ends an agent's session, either at the desktop's wish or on the ACD's order. The plain logout
 * sends its notices and finishes within start(), while the forced one first runs a hang-up as a
 * sub-action and completes when that reports any outcome. The agent's handlers clear away the
 * current action before they install a new one, since the agent holds one current action at a
 * time. Both paths stop the same heartbeats, timers and engines and leave the agent in NoLogin.
 */
#include "service/session/logout.h"

#include "service/foundation/Logging.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/acd_signin_messages.h"
#include "service/protocol/message_dump.h"
#include "service/session/agent.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/iface.h"
#include "service/session/login_info.h"
#include "service/protocol/control_link_ids.h"
#include "service/session/login_failures.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/session_timers.h"

namespace quorvex {

namespace {

constexpr int32_t kLogoutTimeoutMs = 32000;
constexpr int32_t kLoggedInElsewhereError = 3800;

// Id 0 means that no timer is set. The id is zeroed through the reference, so a second call does
// nothing.
void cancel_timer(uint64_t& id)
{
    if (id != 0) session_timers().cancel(id);
    id = 0;
}

}  // namespace

// Keeps its own account string, so the notices do not depend on the login settings staying
// unchanged.
logout::logout(action_user* user, agent* owner, std::shared_ptr<transport_client> transport, std::string account)
    : action(user, owner, kName, std::move(transport)), account_(std::move(account))
{
}

// Both notices go once, without waiting: the agent is logged out whatever the servers say.
void logout::start()
{
    set_timeout(kLogoutTimeoutMs);
    const conf& c = *owner()->configuration;
    const std::shared_ptr<transport_client> t = get_transaction()->get_transport();

    auto agent_logout = std::make_shared<SIPCCMsg_Client_AgentLogout>();
    agent_logout->agentID = account_;
    const server_endpoint acd = acd_server(c);
    send_direct(t, agent_logout, acd.ip, acd.port);

    auto user_logout = std::make_shared<SIPCCMsg_Client_UserLogoutStateSvr>();
    user_logout->userName = account_;
    const server_endpoint user_state = user_state_server(c);
    send_direct(t, user_logout, user_state.ip, user_state.port);

    // Set before the outcome is reported; action_logout tests this state, so a later logout sends
    // no second pair of notices.
    owner()->set_agent_state(NoLogin);
    finished();
}

force_logout::force_logout(action_user* user, agent* owner, std::shared_ptr<transport_client> transport)
    : action(user, owner, kName, std::move(transport))
{
}

bool force_logout::on_message(const std::shared_ptr<transport_client>& transport, int32_t msg_class,
                              int32_t msg_type, const char* data, int32_t length, uint32_t ip, uint16_t port)
{
    // The copy keeps the hang-up alive while its handler runs, whatever the handler ends.
    const std::shared_ptr<action> sub = sub_action_;
    // Without a hang-up the message counts as not handled.
    return sub && sub->on_message(transport, msg_class, msg_type, data, length, ip, port);
}

void force_logout::start()
{
    set_timeout(kLogoutTimeoutMs);
    // The hang-up gets this action as its user, so its outcome comes back through the on_action_
    // callbacks to finish(). It is stored before it starts, because on_message and cancel reach it
    // through sub_action_.
    sub_action_ = make_hang_up_action(*owner(), this, owner()->agent_state, false);
    if (!sub_action_) {
        finish();
        return;
    }
    sub_action_->start();
}

// Only passes the cancel on to a running hang-up; the logout itself completes when the hang-up
// reports back. The flag is set before the call, so a cancel that arrives meanwhile is not passed
// on twice.
void force_logout::cancel(any reason)
{
    const std::shared_ptr<action> sub = sub_action_;
    if (sub && sub->armed() && !sub->cancel_requested()) {
        sub->set_cancel_requested();
        sub->cancel(std::move(reason));
    }
}

// A running hang-up's cancelled outcome completes the logout, which may end this action: nothing of it
// is touched after that.
void force_logout::on_timer_expired()
{
    const std::shared_ptr<action> sub = sub_action_;
    if (sub && sub->armed() && !sub->cancel_requested()) {
        cancel(any());
        return;
    }
    // Reached when there is no running hang-up, or when it was already asked to cancel and has not
    // answered.
    finish();
}

void force_logout::finish()
{
    // The hang-up's callbacks and the time-out all lead here; this test lets the events below go
    // out once.
    if (outcome_reported()) return;
    agent& a = *owner();
    a.notify_event_pre_out_dial_end(format_error_code(kLoggedInElsewhereError));
    a.notify_system_msg("<LC>STRING_LOGIN_SAME_PLACE</LC>");
    a.set_agent_state(NoLogin);
    a.stop_logged_in_machinery();
    // Last, because reporting the outcome may end this action.
    finished();
}

// Also runs for an agent that is not logged in, as action_logout calls it without testing the
// state.
void agent::stop_logged_in_machinery()
{
    stop_acd_heart_beat();
    stop_onekeyswitch_heart_beat();
    logged_in.turn_off([this] { stop_query_call_queue_timer(); });
    cancel_timer(toll_timers[0]);
    cancel_timer(toll_timers[1]);
    stop_att_engine();
    stop_speech_scripts();
}

std::shared_ptr<action> make_hang_up_action(agent& owner, action_user* user, int32_t state, bool for_logout)
{
    if (!owner.calls) return nullptr;
    // Tested before the general in-call check, so a conference gets its own kind of clearing.
    // for_logout makes a difference only here.
    if (state == ConferencePreside || state == ConferenceJoin) {
        return for_logout ? owner.calls->make_clear_call_conference(owner, *user, false)
                          : owner.calls->make_forced_logout_clear_conference(owner, *user);
    }
    if (!is_in_call_state(state)) return nullptr;
    return owner.calls->make_clear_call(owner, *user, false, false, -1);
}

QUORVEX_HANDLER(agent::action_logout)
{
    // -2 is the mark left by a switch-over notice of type 4. It is replaced by the present state
    // now, before the hang-up and the logout change that state.
    if (desire_agent_state == -2) {
        LOG_DEBUG << "set desire_agent_state = " << agent_state;
        desire_agent_state = agent_state;
    }
    if (const std::shared_ptr<action> current = get_current_action()) {
        current->cancel_once(any());
        clear_current_action();
    }
    // The hang-up goes out, but its answer is not awaited.
    if (const std::shared_ptr<action> hang_up = make_hang_up_action(*this, this, agent_state, true)) {
        set_current_action(hang_up.get());
        hang_up->start();
        hang_up->cancel_once(any());
        clear_current_action();
    }
    stop_logged_in_machinery();
    route_selector.reset();
    // An agent already in NoLogin has no session to sign off, so the servers get no notices.
    if (agent_state != NoLogin) {
        // The member transport is named explicitly because on_switch_service calls this handler
        // with a null transport argument.
        auto action = std::make_shared<quorvex::logout>(this, this, this->transport, login_info->account);
        set_current_action(action.get());
        action->start();
    }
    return true;
}

QUORVEX_HANDLER(agent::action_exit)
{
    // Chats are ended before the logout signs the agent off.
    end_all_chat_talks();
    action_logout(transport, msg_class, msg_type, data, length, ip, port);
    raise_error();
}

// Only the ACD of this login may end it; a forced logout already running is left to finish.
QUORVEX_HANDLER(agent::on_force_logout)
{
    if (!is_from(acd_server(*configuration), ip, port)) {
        LOG_WARN << "forced logout not from the ACD dropped";
        return true;
    }
    SIPCCMsg_ACD_ForceLogout order;
    if (!decode_and_trace(data, length, order)) return true;
    const std::shared_ptr<action> current = get_current_action();
    // The cast of a null pointer gives null, so an agent without a current action goes on to the
    // forced logout.
    if (dynamic_cast<force_logout*>(current.get()) != nullptr) return true;
    if (current) current->cancel_once(any());
    auto action = std::make_shared<force_logout>(this, this, transport);
    set_current_action(action.get());
    action->start();
    return true;
}

}  // namespace quorvex
