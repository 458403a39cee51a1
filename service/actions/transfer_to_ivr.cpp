/*
 * Hands the active call to the IVR in one of two ways, both using the same request and differing
 * in its need_return flag. transfer_to_ivr gives the call away: it drops the record at once and
 * finishes when the ACD reports the agent in Waiting or BackProcess. transfer_to_ivr_wait keeps
 * the call: confirmation of IVRnWait parks it as the held call, the IVR's return asks the ACD for
 * Talking, and confirmation of that makes it active again. Its stage_ tells which of these
 * messages may be taken.
 */
#include "service/actions/transfer_to_ivr.h"

#include "service/actions/caller_number_release.h"
#include "service/foundation/Logging.h"
#include "service/media/audio_stream.h"
#include "service/media/play_sound.h"
#include "service/protocol/agent_state_messages.h"
#include "service/protocol/message_dump.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"
#include "service/session/skill_groups.h"

#include <utility>

namespace quorvex {
namespace {

constexpr int32_t kBlindTimeoutMs = 32000;
// The largest int32_t value, about 24.8 days in milliseconds.
constexpr int32_t kWaitTimeoutMs = 2147483647;  // the IVR keeps the call as long as it needs
constexpr const char* kTransferNotice = "<LC>STRING_TRANSFER_IVR</LC>";
constexpr const char* kHangupSms = "HANGUP";

// Asks the user-state server to hand the call to the IVR; the request is neither acknowledged nor
// re-sent.
void send_to_ivr(const conf& c, const transaction_ptr& t, const local_call& call, const std::string& text,
                 bool need_return)
{
    const server_endpoint ustate = user_state_server(c);
    send_transfer_call_to_ivr(ustate.ip, ustate.port, t, CallParty_User, CallParty_IVR, text, need_return, false,
                              call.remote, c.agentAccount, call.remote);
}

void ask_agent_state(const conf& c, const transaction_ptr& t, int32_t state)
{
    const server_endpoint acd = acd_server(c);
    send_agent_query_state(acd.ip, acd.port, t, c.agentAccount, state, 0, 0, -1, "");
}

}  // namespace

// Builds the text that travels with the call. A field is known only by its position among the
// thirteen, so the order must not change, and an empty value still keeps its place between two
// semicolons. Values are joined as they are, without escaping.
std::string ivr_uui_text(const conf& c, const local_call& call, const std::string& language_type,
                         const std::string& operation_type, const std::string& private_data)
{
    // The item before private_data is "1" when the agent's own account is the calling side:
    // calling "1001" with agentAccount "1001" gives "1", calling "5551" gives "0".
    const std::string items[] = {
        "0",
        call.calling,
        call.called,
        c.agentAccount,
        c.loginSucc.extNo,
        c.loginSucc.managerID,
        c.corpName,
        first_skill_group_name(c),
        call.call_id,
        language_type,
        operation_type,
        call.calling == c.agentAccount ? "1" : "0",
        private_data,
    };
    std::string text;
    for (const std::string& item : items) {
        // Compares addresses, not contents, so just the first element goes without a separator:
        // "0", "5551", "5552" become "0;5551;5552". This works only because the loop takes the
        // items by reference.
        if (&item != &items[0]) text += ';';
        text += item;
    }
    return text;
}

// The call is the one active when the action is built; it may be null, which start() allows for.
transfer_to_ivr::transfer_to_ivr(action_user* user, agent* owner, std::string name,
                                 std::shared_ptr<transport_client> transport, ivr_request ivr)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      call(owner->get_active_call()),
      request(std::move(ivr))
{
}

const message_map* transfer_to_ivr::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &transfer_to_ivr::on_query_state_conf),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

bool transfer_to_ivr::awaited(int32_t, int32_t, const char*, int32_t) const { return state_asked_; }

// Without a call nothing is handed over, but the agent still leaves the talk.
void transfer_to_ivr::start()
{
    set_timeout(kBlindTimeoutMs);
    play_sound(kSoundStop);
    play_sound(kSoundReleased);
    agent& a = *owner();
    a.notify_system_msg(kTransferNotice);
    const conf& c = *configuration;
    if (call) {
        // The request text and the number release both read the call, so they have to come before
        // the pointer is reset below.
        send_to_ivr(c, get_transaction(),
                    *call, ivr_uui_text(c, *call, request.language_type, request.operation_type, request.private_data),
                    false);
        if (counts_caller_numbers(c) && call->direction != 0) {
            release_caller_number(a, call->pass_through_number);
        }
        a.reset_call();
        call.reset();
    }
    // Reached with or without a call, so the wait for the ACD's answer is the same in both cases.
    state_asked_ = true;
    ask_agent_state(c, get_transaction(), c.loginSucc.remindProcessTime != 0 ? BackProcess : Waiting);
}

QUORVEX_HANDLER(transfer_to_ivr::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    // Any other state leaves the action waiting, with the hang-up SMS still unsent and the agent's
    // state unchanged.
    if (reply->agentState != Waiting && reply->agentState != BackProcess) return false;
    state_asked_ = false;
    agent& a = *owner();
    CSendSMSForTemplate& sms = a.sms_sender;
    // The SMS uses the callee and direction, so it is sent before they are cleared; clearing them
    // keeps this call's context from serving the next one.
    sms.SendSMS(sms.sms_callee_id, sms.sms_invoke_id, sms.sms_direction, "phone", "", kHangupSms);
    sms.sms_callee_id.clear();
    sms.sms_direction.clear();
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    a.reset_call();
    finished();
    return true;
}

transfer_to_ivr_wait::transfer_to_ivr_wait(action_user* user, agent* owner, std::string name,
                                           std::shared_ptr<transport_client> transport, ivr_request ivr)
    : checked_action(user, owner, std::move(name), std::move(transport)),
      call(owner->get_active_call()),
      request(std::move(ivr))
{
}

const message_map* transfer_to_ivr_wait::get_message_map() const
{
    static const message_map_row rows[] = {
        map_row(Class_ACD, Type_ACD_AgentQueryStateConf, &transfer_to_ivr_wait::on_query_state_conf),
        map_row(Class_ACD, Type_ACD_ReturnToAgent, &transfer_to_ivr_wait::on_return_to_agent),
        map_end(),
    };
    static const message_map map = {&ipccmsg_target::root_map, rows};
    return &map;
}

// A state answer counts while a move is asked; the return while the IVR has the call, or before
// the move there is confirmed.
bool transfer_to_ivr_wait::awaited(int32_t, int32_t msg_type, const char*, int32_t) const
{
    if (msg_type == Type_ACD_ReturnToAgent) {
        // One early return is enough: once returned_early_ is set, a repeated one is refused until
        // the move to the IVR is confirmed.
        return stage_ == stage::in_ivr || (stage_ == stage::to_ivr && !returned_early_);
    }
    return stage_ == stage::to_ivr || stage_ == stage::returning;
}

void transfer_to_ivr_wait::start()
{
    set_timeout(kWaitTimeoutMs);
    owner()->notify_system_msg(kTransferNotice);
    // Unlike the blind transfer, this one fails without a call, since there would be nothing to
    // get back.
    if (!call) {
        LOG_INFO << name() << ": no active call to hand to the IVR";
        failed();
        return;
    }
    const conf& c = *configuration;
    send_to_ivr(c, get_transaction(), *call,
                ivr_uui_text(c, *call, request.language_type, request.operation_type, request.private_data), true);
    ask_state(IVRnWait);
}

void transfer_to_ivr_wait::ask_state(int32_t state)
{
    // The stage follows from the state asked for: IVRnWait gives to_ivr, Talking gives returning.
    // It is set before the query goes out, so the answer is measured against the right stage.
    stage_ = state == IVRnWait ? stage::to_ivr : stage::returning;
    ask_agent_state(*configuration, get_transaction(), state);
}

QUORVEX_HANDLER(transfer_to_ivr_wait::on_query_state_conf)
{
    const auto reply = decoded<SIPCCMsg_ACD_AgentQueryStateConf>(data, length);
    if (!reply) return true;
    // Remembered before stage_ changes, because the stream mode, the swap and the next step all
    // depend on the direction.
    const bool to_ivr = stage_ == stage::to_ivr;
    // Only the state this stage asked for counts. While the call is on its way to the IVR, an
    // answer of Talking is left unhandled and changes nothing.
    if (reply->agentState != (to_ivr ? IVRnWait : Talking)) return false;
    agent& a = *owner();
    a.set_agent_state(static_cast<uint32_t>(reply->agentState));
    // No null check is needed: without a call start() leaves before ask_state(), so no stage that
    // lets a state answer in is reached.
    const std::shared_ptr<audio_stream> stream = call->get_audio_stream();
    if (stream) stream->modify_stream(to_ivr ? kModeHeld : kModeTalking);
    // The same swap serves both directions: on the way out the active call becomes the held one,
    // on the way back it becomes active again.
    std::swap(a.active_call, a.held_call);
    if (to_ivr) {
        stage_ = stage::in_ivr;
        // Catches up on a return that came too early. The order is then: return noted, IVRnWait
        // confirmed and the call parked, Talking asked for here, Talking confirmed and the call
        // active again. Without this the call would stay parked, as the return has already been
        // used up.
        if (returned_early_) ask_state(Talking);
        return true;
    }
    stage_ = stage::idle;
    finished();
    return true;
}

QUORVEX_HANDLER(transfer_to_ivr_wait::on_return_to_agent)
{
    const auto back = decoded<SIPCCMsg_ACD_ReturnToAgent>(data, length);
    if (!back) return true;
    // Talking cannot be asked for yet: the stage would become returning, and the outstanding
    // IVRnWait answer would no longer match. The return is only noted, for on_query_state_conf()
    // to act on.
    if (stage_ == stage::to_ivr) {
        LOG_INFO << name() << ": the IVR gave the call back before IVRnWait was confirmed";
        returned_early_ = true;
        return true;
    }
    // Only the in_ivr stage gets this far, so the call is already parked and the coming
    // confirmation can swap it back.
    ask_state(Talking);
    return true;
}

}  // namespace quorvex
