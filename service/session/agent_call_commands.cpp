/*
 * Turns the control's calls into telephone work. Commands that dial, hold, transfer or hang up
 * look at the agent state, the running action and whether calls exists, then let calls build an
 * action and pass it to start_action; the result arrives later in the agent's on_action_ methods.
 * A command that does not suit the moment is mostly dropped without an answer, while an empty dial
 * target is reported to the control as an error text. Tone and mute commands start no action but
 * work at once on the active call's audio stream, and volume commands on the mixer.
 */
#include "service/session/agent.h"

#include "service/foundation/Logging.h"
#include "service/foundation/ini_file.h"
#include "service/protocol/control_link_args.h"
#include "service/protocol/control_link_ids.h"
#include "service/protocol/dialling_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/agent_states.h"
#include "service/session/call_kinds.h"
#include "service/session/requests.h"
#include "service/session/server_ports.h"

#include <cstdio>
#include <initializer_list>
#include <string>

// The desktop's call commands. Every read of an argument is bounded by the datagram: a call shorter
// than its arguments is refused with a log line and nothing else.

namespace quorvex {
namespace {

constexpr uint32_t kDialWindowMs = 3000;
constexpr int kDtmfRepeats = 5;
// These codes reach the control as text in the dial-end event, for example "error:2000" for an
// empty number.
constexpr int32_t kErrorNumberEmpty = 2000;
constexpr int32_t kErrorExtensionEmpty = 2002;
constexpr int32_t kErrorAgentEmpty = 2004;
constexpr int32_t kErrorSkillGroupEmpty = 2005;
// The control sends these numbers as the line argument, and they go to the mixer calls unchanged,
// so they must not be renumbered.
constexpr int32_t kMixerSpeakers = 0;
constexpr int32_t kMixerWaveOut = 1;
constexpr int32_t kMixerMicrophones = 5;

bool state_in(int32_t state, std::initializer_list<int32_t> states)
{
    for (int32_t s : states) {
        if (s == state) return true;
    }
    return false;
}

std::string format_error_code(int32_t code)
{
    char text[32];
    std::snprintf(text, sizeof text, "error:%d", code);
    return text;
}

// Returns true in every case, so a handler can log the refusal and leave in one statement.
bool refuse_short_call(const link_frame_reader& call)
{
    LOG_WARN << "call refused: its arguments are shorter than " << call.name() << " needs";
    return true;
}

// The command passed its checks, but the action it starts is not part of this service yet.
bool action_not_built(const char* action_name)
{
    LOG_WARN << action_name << " not built yet, command dropped";
    return false;
}

bool is_dtmf_key(int16_t code)
{
    // Tested on the full 16 bits before the caller narrows the code to a char: 304 would otherwise
    // shrink to 48, the key '0'.
    return (code >= '0' && code <= '9') || code == '*' || code == '#';
}

}  // namespace

QUORVEX_HANDLER(agent::action_dial_pstn)
{
    const uint32_t now = tick_ms();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms, so that second dial is dropped.
    if (now - last_pstn_dial_tick < kDialWindowMs) return true;
    // Stored before the arguments are read, so a short or empty call also starts a new 3 s window.
    last_pstn_dial_tick = now;
    link_frame_reader call(data, length);
    std::string number;
    if (!call.ok() || !call.get_text(number)) return refuse_short_call(call);
    LOG_DEBUG << "开始外呼外线号码 " << number;
    if (number.empty()) {
        notify_event_pre_out_dial_end(format_error_code(kErrorNumberEmpty));
        return true;
    }
    // One action runs at a time: a dial never pushes aside what is already running.
    if (current_action_) return true;
    if (configuration->loginType == kLoginTypeBoundPhone) {
        // A bound phone cannot dial while a call is on hold; the other login types below also
        // accept Holding.
        if (!state_in(agent_state, {Waiting, ForeProcess, BackProcess}) || !calls) return true;
        start_action(calls->make_dial_pstn(*this, number));
        return true;
    }
    if (!state_in(agent_state, {Waiting, ForeProcess, BackProcess, Holding}) || !calls) return true;
    start_action(calls->make_dial_pstn(*this, number));
    return true;
}

QUORVEX_HANDLER(agent::action_call_agent)
{
    link_frame_reader call(data, length);
    std::string target;
    if (!call.ok() || !call.get_text(target)) return refuse_short_call(call);
    if (target.empty()) {
        notify_event_pre_out_dial_end(format_error_code(kErrorAgentEmpty));
        return true;
    }
    LOG_DEBUG << "开始外呼座席 " << target;
    // Holding is allowed so that a second party can be called while the first one waits.
    if (current_action_ || !state_in(agent_state, {Waiting, ForeProcess, BackProcess, Holding}) || !calls) return true;
    start_action(calls->make_dial_agent(*this, CallParty_Agent, target));
    return true;
}

QUORVEX_HANDLER(agent::action_call_ext_num)
{
    link_frame_reader call(data, length);
    std::string extension;
    if (!call.ok() || !call.get_text(extension)) return refuse_short_call(call);
    if (extension.empty()) {
        notify_event_pre_out_dial_end(format_error_code(kErrorExtensionEmpty));
        return true;
    }
    LOG_DEBUG << "开始外呼分机号 " << extension;
    if (current_action_ || !state_in(agent_state, {Waiting, ForeProcess, BackProcess, Holding}) || !calls) return true;
    // Only the look-up starts here. When it finishes, on_action_finished passes the extension it
    // found to dial_found_extension, which starts the actual dial.
    start_action(calls->make_query_extno_info(*this, extension));
    return true;
}

// The caller has already checked that calls exists. An agent is preferred to a number when the
// look-up gave both, and with neither nothing is dialled.
void agent::dial_found_extension(const extension_target& target)
{
    if (!target.agent.empty()) {
        start_action(calls->make_dial_agent(*this, CallParty_Agent, target.agent));
    } else if (!target.number.empty()) {
        start_action(calls->make_dial_pstn(*this, target.number));
    }
}

QUORVEX_HANDLER(agent::action_call_department)
{
    link_frame_reader call(data, length);
    std::string group;
    if (!call.ok() || !call.get_text(group)) return refuse_short_call(call);
    LOG_DEBUG << "开始外呼技能组 " << group;
    if (group.empty()) {
        notify_event_pre_out_dial_end(format_error_code(kErrorSkillGroupEmpty));
        return false;
    }
    if (current_action_ || !state_in(agent_state, {Waiting, ForeProcess, BackProcess, Holding}) || !calls) return true;
    // The department is addressed by corporation and group joined with "%^#": corpName "A" and
    // group "B" give "A%^#B".
    start_action(calls->make_dial_agent(*this, CallParty_Department, configuration->corpName + "%^#" + group));
    return true;
}

QUORVEX_HANDLER(agent::on_ActionOnHook)
{
    if (!state_in(agent_state, {Ringing, Talking, OpTalking, Holding, Held, Dialing, DialUnderHold, TalkUnderHold,
                                ConferencePreside, ConferenceJoin})) {
        return true;
    }
    // A repeated hang-up must not cancel and restart a clear call that is already running.
    const bool hanging_up = current_action_ && calls && calls->is_clear_call(*current_action_);
    // For a bound phone the gateway manager is asked to hang up; no action is started and the
    // current one is left alone.
    if (configuration->loginType == kLoginTypeBoundPhone) {
        if (hanging_up) return true;
        auto hangup = std::make_shared<SIPCCMsg_Client_WebPSTNHangup_Temp>();
        hangup->agentID = configuration->agentAccount;
        hangup->corpName = configuration->corpName;
        // Only the first department is sent; with an empty list the field keeps its default.
        if (!configuration->departments.empty()) hangup->deptName = configuration->departments.front();
        const server_endpoint manager = gateway_manager_server(*configuration);
        send_direct(this->transport, hangup, manager.ip, manager.port);
        return true;
    }
    if (hanging_up) return true;
    int32_t kind = -1;
    if (current_action_) {
        // The local copy keeps the action alive while it is canceled, even if the cancel clears
        // current_action_. Its kind is read first and handed to the clear call; -1 means that
        // nothing was running.
        const std::shared_ptr<action> running = current_action_;
        kind = running->get_kind();
        running->cancel_once(any{});
    }
    if (!calls) return action_not_built("clear call action");
    // Both conference roles leave through their own clear action, which takes no kind.
    if (agent_state == ConferencePreside || agent_state == ConferenceJoin) {
        start_action(calls->make_clear_call_conference(*this, *this, false));
        return true;
    }
    start_action(calls->make_clear_call(*this, *this, false, false, kind));
    return true;
}

QUORVEX_HANDLER(agent::on_ActionHold)
{
    // Holding is offered only for login type 0, and only from a plain conversation.
    if (current_action_ || agent_state != Talking || configuration->loginType != 0 || !calls) return true;
    start_action(calls->make_hold_call(*this, *this));
    return true;
}

QUORVEX_HANDLER(agent::on_ActionUnHold)
{
    if (current_action_ || agent_state != Holding || !calls) return true;
    start_action(calls->make_retrieve_call(*this, *this));
    return true;
}

QUORVEX_HANDLER(agent::action_transfer)
{
    // A transfer joins a held call with a second one, so it is accepted only while talking with
    // another call on hold.
    if (agent_state != TalkUnderHold) {
        LOG_INFO << "非预期状态，忽略转移动作";
        return true;
    }
    if (!calls) return true;
    // Only an unfinished dial to an agent gives way; any other running action makes the transfer
    // be ignored.
    if (current_action_ && calls->is_dial_agent(*current_action_)) {
        // The consultation call has not finished: it gives way to the transfer.
        current_action_->cancel_once(any());
        LOG_INFO << "即将转移，终止未完成的dial_agent";
    } else if (current_action_) {
        LOG_INFO << "正在执行其他动作，忽略转移动作";
        return true;
    }
    start_action(calls->make_transfer_call(*this, *this));
    return true;
}

QUORVEX_HANDLER(agent::action_auto_transfer)
{
    if (current_action_ || agent_state != Talking || !calls) return true;
    // The target number does not come with the call: it is read from the ini file each time, so an
    // edited PhoneNo is used by the next transfer.
    start_action(calls->make_auto_transfer(*this, ini_file().get_string("OutDialMode", "PhoneNo")));
    return true;
}

QUORVEX_HANDLER(agent::on_ActionTransferToIVR)
{
    link_frame_reader call(data, length);
    std::string ivr;
    int32_t use_defaults = 0;
    std::string language_type;
    std::string operation_type;
    int16_t mode = 0;
    // The reads must follow the order of the arguments in the datagram, and the first one that
    // fails ends the chain.
    if (!call.ok() || !call.get_text(ivr) || !call.get_int32(use_defaults) || !call.get_text(language_type) ||
        !call.get_text(operation_type) || !call.get_int16(mode)) {
        return refuse_short_call(call);
    }
    // Mode may be 0, 1 or 2, but the action only learns whether it is zero: 1 and 2 both arrive as
    // true.
    if (agent_state != Talking || mode < 0 || mode > 2 || current_action_ || !calls) return true;
    // The configured defaults replace both types, even if the call carried its own.
    if (use_defaults != 0) {
        const SIPCCMsg_Login_QueryIncrementFuncConf& defaults = configuration->queryIncrementFuncConf;
        language_type = std::to_string(defaults.defaultLangTypeID);
        operation_type = std::to_string(defaults.defaultOperTypeID);
    }
    start_action(calls->make_transfer_to_ivr(*this, mode != 0, ivr, language_type, operation_type));
    return true;
}

QUORVEX_HANDLER(agent::action_send_dtmf)
{
    if (!state_in(agent_state, {Talking, Dialing, TalkUnderHold})) return true;
    link_frame_reader call(data, length);
    int16_t code = 0;
    if (!call.ok() || !call.get_int16(code)) return refuse_short_call(call);
    if (!is_dtmf_key(code) || !calls) return true;
    const char key = static_cast<char>(code);
    // The local tone comes before the stream check, so a valid key sounds even when there is no
    // audio stream to send it on.
    calls->play_dtmf_tone(key);
    const std::shared_ptr<audio_stream> stream = active_call ? active_call->get_audio_stream() : nullptr;
    if (!stream) return true;
    SIPCCMsg_Client_SendDtmf dtmf;
    dtmf.dtmfKey = static_cast<uint8_t>(key);
    // The number advances once per key, not once per datagram: the message is encoded a single
    // time, so all five copies carry the same seqNo.
    dtmf.seqNo = dtmf_seq++;
    std::unique_ptr<char[]> bytes;
    const int32_t size = dtmf.Encode(bytes);
    for (int i = 0; i < kDtmfRepeats; ++i) calls->send_data(*stream, bytes.get(), size);
    LOG_INFO << "send dtmf code( " << static_cast<int>(code) << " ) by udp.";
    return true;
}

QUORVEX_HANDLER(agent::action_SetMuteMode)
{
    link_frame_reader call(data, length);
    int32_t mute = 0;
    if (!call.ok() || !call.get_int32(mute)) return refuse_short_call(call);
    LOG_TRACE << "action_SetMuteMode, " << (mute != 0 ? "true" : "false");
    // Muting applies to the stream of the active call and is not remembered here; without a stream
    // the command has no effect.
    const std::shared_ptr<audio_stream> stream = active_call ? active_call->get_audio_stream() : nullptr;
    if (stream && calls) calls->set_mute(*stream, mute != 0);
    return true;
}

QUORVEX_HANDLER(agent::on_ActionSetMuteModeEx)
{
    link_frame_reader call(data, length);
    int32_t line = 0;
    int32_t volume = 0;
    int32_t set = 0;
    if (!call.ok() || !call.get_int32(line) || !call.get_int32(volume) || !call.get_int32(set)) {
        return refuse_short_call(call);
    }
    if (calls) {
        if (set != 0) {
            if (line == kMixerSpeakers) {
                calls->set_mixer_volume(kMixerSpeakers, static_cast<uint32_t>(volume));
                calls->set_mixer_volume(kMixerWaveOut, static_cast<uint32_t>(volume));
            } else if (line == kMixerMicrophones) {
                calls->set_mixer_volume(kMixerMicrophones, static_cast<uint32_t>(volume));
            }
        } else {
            // The value read replaces the argument, so the answer below carries the current
            // volume.
            volume = calls->get_mixer_volume(line);
        }
    }
    link_frame_writer answer(Class_FuncReturn, dispidActionSetMuteModeEx, call.name());
    // The answer goes out in every case once the arguments were read; after a set, or without
    // calls, it repeats the values received.
    send_frame(answer.put_int32(line).put_int32(volume).put_int32(set));
    return true;
}

QUORVEX_HANDLER(agent::on_StopPlayAgentID)
{
    const std::shared_ptr<audio_stream> stream = active_call ? active_call->get_audio_stream() : nullptr;
    // Needs both the active call's stream and calls; otherwise there is nothing to stop and the
    // command still counts as handled.
    if (stream && calls) calls->stop_play_agentid(*stream);
    return true;
}

}  // namespace quorvex
