/*
 * Turns the ACD's call messages into actions on the agent's calls. Each handler first checks that
 * the datagram came from the ACD and decodes it, then settles it on the spot or starts an action
 * built by calls. Chat talks arrive through the same delivery and release messages and branch off
 * to the chat code by talk type. The two transfer handlers share last_prepare_transfer: the
 * preparation stores it, and the later transfer must match it and uses it up.
 */
#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/foundation/net_helpers.h"
#include "service/protocol/message_dump.h"
#include "service/session/agent_states.h"
#include "service/session/call_kinds.h"
#include "service/session/decode_message.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <arpa/inet.h>

#include <memory>

// The ACD's call events that no current action took.

namespace quorvex {
namespace {

// A delivery of any other talk type goes to the chat path and never starts an answer action.
bool is_call_talk(int32_t talk_type) { return talk_type == kTalkVoice || talk_type == kTalkVideo; }

// The hand-over carries no call id: it belongs to the preparation whose customer it transfers (its
// theParty; the target after it is optional and may be left out).
bool prepared_for(const SIPCCMsg_ACD_PrepareTransfer& prepare, const SIPCCMsg_ACD_TransferCall& transfer)
{
    // An absent party reads as the empty string. Without the empty check, a preparation and a
    // transfer that both lack the party would compare equal and be paired.
    const std::string party = prepare.otherParty.value_or("");
    return !party.empty() && transfer.theParty.value_or("") == party;
}

}  // namespace

QUORVEX_HANDLER(agent::action_answer_call)
{
    if (!from_acd(*configuration, "delivered call", ip, port)) return true;
    // Decoded without the usual dump: the trace below hides the user data.
    const auto delivered = std::make_shared<SIPCCMsg_ACD_CallDelivered>();
    if (!decode_or_drop(data, length, *delivered)) return true;
    if (!is_call_talk(delivered->talkType)) {
        on_chat_talk_delivered(delivered);
        return true;
    }
    std::string hidden;
    // The user data is swapped out for the trace and swapped back after it, so the log never shows
    // it while the chosen action still receives the full message.
    hidden.swap(delivered->uuiData2);
    LOG_TRACE << message_to_string(*delivered);
    hidden.swap(delivered->uuiData2);
    if (current_action_) {
        LOG_INFO << "agent::action_answer_call 有来电，则停止当前还未完成的操作。";
        // The local pointer keeps the action alive through its own cancellation, even if that
        // clears current_action_.
        const std::shared_ptr<action> running = current_action_;
        running->cancel_once(any{});
    }
    if (!calls) {
        LOG_WARN << "answer call action not built into this program, call dropped";
        return true;
    }
    start_action(calls->make_answer_call(*this, delivered));
    return true;
}

QUORVEX_HANDLER(agent::on_ACD_CallReleased)
{
    if (!from_acd(*configuration, "call release", ip, port)) return true;
    const auto release = decoded<SIPCCMsg_ACD_CallReleased>(data, length);
    if (!release) return true;
    // A positive talk type marks the end of a chat talk, looked up by chatTalkKey. The result is
    // ignored, so a key with no open talk changes nothing.
    if (release->talkType > 0) {
        end_chat_talk(release->chatTalkKey);
        return true;
    }
    // The held call counts as well as the active one: a release that names a party of neither is
    // for a call this agent no longer has, and starts nothing.
    const bool ours = (active_call && active_call->find_connection(release->releasedParty.value_or("")) != nullptr) ||
                      (held_call && held_call->find_connection(release->releasedParty.value_or("")) != nullptr);
    if (!ours) {
        LOG_INFO << "not found releaseParty ,do nothing";
        return true;
    }
    if (!calls) return false;
    if (current_action_) {
        const std::shared_ptr<action> running = current_action_;
        // Only a running answer action gives way to the release. It is cancelled with the release
        // as its argument before the clearing action takes its place; any other action keeps
        // running and the handler returns false.
        if (!calls->is_answer_call(*running)) {
            LOG_INFO << "unable process msg, when running action " << running->name();
            return false;
        }
        running->cancel_once(any{release});
        start_action(calls->make_clear_call_on_release(*this, calls->rang_long(*running), release));
        return true;
    }
    if (agent_state == ConferencePreside || agent_state == ConferenceJoin) {
        // Three kinds of report share this action. The release fills the first slot, and the null
        // ones belong to a member leaving and to the conference ending.
        start_action(calls->make_clear_conference_on_report(*this, release, nullptr, nullptr));
        return true;
    }
    if (is_in_call_state()) {
        start_action(calls->make_clear_call_on_release(*this, false, release));
    }
    return true;
}

QUORVEX_HANDLER(agent::on_ACD_PrepareTransfer)
{
    if (!from_acd(*configuration, "transfer preparation", ip, port)) return true;
    const auto prepare = decoded<SIPCCMsg_ACD_PrepareTransfer>(data, length);
    if (!prepare) return true;
    // Stored before the check for an active call, so the preparation is kept even when no reply
    // can be sent. A newer one replaces an older one.
    last_prepare_transfer = prepare;
    if (!active_call) return true;
    const server_endpoint acd = acd_server(*configuration);
    send_trans_ready(acd.ip, acd.port, transport, configuration->agentAccount, active_call->remote);
    return true;
}

QUORVEX_HANDLER(agent::on_ACD_TransferCall)
{
    if (!from_acd(*configuration, "transfer", ip, port)) return true;
    const auto transfer = decoded<SIPCCMsg_ACD_TransferCall>(data, length);
    if (!transfer) return true;
    if (!last_prepare_transfer || !active_call || !active_call->get_audio_stream()) {
        LOG_INFO << "SIPCCMsg_ACD_PrepareTransfer_==NULL ||get_active_call()==NULL 动作终止 || "
                    "get_audio_stream() ==NULL";
        return true;
    }
    // A mismatch leaves the stored preparation in place, so the transfer it was meant for can
    // still follow.
    if (!prepared_for(*last_prepare_transfer, *transfer)) {
        LOG_WARN << "transfer refused: it matches no prepared transfer, party "
                 << transfer->theParty.value_or("") << ", prepared "
                 << last_prepare_transfer->otherParty.value_or("");
        return true;
    }
    if (!calls) return false;
    // One preparation serves one hand-over: a later transfer must come with its own.
    std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare = std::move(last_prepare_transfer);
    // The move has left last_prepare_transfer null, so a repeat of the same transfer stops at the
    // null check above.
    start_action(calls->make_transfer_to_me(*this, std::move(prepare), transfer));
    return true;
}

}  // namespace quorvex
