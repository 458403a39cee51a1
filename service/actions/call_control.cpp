/*
 * Builds the call actions an agent can run and passes audio requests on to a stream, the mixer or
 * the sound player. The make_ methods only construct an action and hand it back; none of them
 * starts it. Those with a user parameter send the outcome to that user, while the others name the
 * agent as both user and owner. Since callers get back a plain action, the is_ methods,
 * extension_found() and rang_long() use dynamic_cast to learn which kind they hold.
 */
#include "service/actions/call_control.h"

#include "service/actions/answer_call.h"
#include "service/actions/auto_transfer.h"
#include "service/actions/clear_call.h"
#include "service/actions/clear_call_conference.h"
#include "service/actions/conference.h"
#include "service/actions/dial_agent.h"
#include "service/actions/join_conference.h"
#include "service/actions/monitor_answer.h"
#include "service/actions/monitor_on_stop.h"
#include "service/actions/monitor_start.h"
#include "service/actions/monitor_stop.h"
#include "service/actions/dial_pstn.h"
#include "service/actions/dial_pstn_with_binding_phone.h"
#include "service/actions/hold_call.h"
#include "service/actions/query_extno_info.h"
#include "service/actions/retrieve_call.h"
#include "service/actions/transfer_call.h"
#include "service/actions/transfer_to_ivr.h"
#include "service/actions/transfer_to_me.h"
#include "service/session/call_kinds.h"
#include "service/media/audio_stream.h"
#include "service/foundation/mixer_volume.h"
#include "service/media/play_sound.h"
#include "service/session/agent.h"

#include <utility>

namespace quorvex {

std::shared_ptr<action> call_control::make_answer_call(agent& owner,
                                                       std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered)
{
    return std::make_shared<answer_call>(&owner, &owner, owner.configuration.get(), answer_call::kName,
                                         owner.transport, std::move(delivered));
}

// Only the address of user is handed to the action, so nothing here keeps the user alive. The same
// goes for the hold, retrieve, transfer and conference-clearing makers that take a user.
std::shared_ptr<action> call_control::make_clear_call(agent& owner, action_user& user, bool rang_long, bool quiet,
                                                      int32_t requested_state)
{
    return std::make_shared<clear_call>(&user, &owner, rang_long, quiet, requested_state, clear_call::kName,
                                        owner.transport);
}

std::shared_ptr<action> call_control::make_clear_call_on_release(agent& owner, bool rang_long,
                                                                 std::shared_ptr<SIPCCMsg_ACD_CallReleased> release)
{
    // This constructor form takes the release message last and has no quiet flag. The caller
    // cannot ask for a state here: a fixed -1 is passed, the same value auto_transfer gives for
    // its on-hook.
    return std::make_shared<clear_call>(&owner, &owner, rang_long, -1, clear_call::kName, owner.transport,
                                        std::move(release));
}

std::shared_ptr<action> call_control::make_dial_pstn(agent& owner, const std::string& number)
{
    // The login type is read anew for each dial, so the choice follows the current configuration,
    // which must not be null. The two classes are separate kinds for the casts below, which is why
    // is_dial() tests for both.
    if (owner.configuration->loginType == kLoginTypeBoundPhone) {
        return std::make_shared<dial_pstn_with_binding_phone>(&owner, &owner, owner.configuration.get(),
                                                              owner.transport, number);
    }
    return std::make_shared<dial_pstn>(&owner, &owner, owner.configuration.get(), action::kDialPstnName,
                                       owner.transport, number);
}

std::shared_ptr<action> call_control::make_dial_agent(agent& owner, int32_t target_kind, const std::string& target)
{
    return std::make_shared<dial_agent>(&owner, &owner, owner.configuration.get(), dial_agent::kName, target_kind,
                                        owner.transport, target);
}

// The pointer form of dynamic_cast gives null for another kind of action instead of throwing, so
// any action may be asked about. A class derived from dial_agent would also count.
bool call_control::is_dial_agent(const action& a) const { return dynamic_cast<const dial_agent*>(&a) != nullptr; }

std::shared_ptr<action> call_control::make_hold_call(agent& owner, action_user& user)
{
    return std::make_shared<hold_call>(&user, &owner, hold_call::kName, owner.transport);
}

std::shared_ptr<action> call_control::make_retrieve_call(agent& owner, action_user& user)
{
    return std::make_shared<retrieve_call>(&user, &owner, retrieve_call::kName, owner.transport);
}

std::shared_ptr<action> call_control::make_transfer_call(agent& owner, action_user& user)
{
    return std::make_shared<transfer_call>(&user, &owner, transfer_call::kName, owner.transport);
}

// The agent sees one action; the steps inside report to the auto_transfer and not to the agent.
// Its dial comes from its own make_dial, so the login type test in make_dial_pstn() has no part in
// it.
std::shared_ptr<action> call_control::make_auto_transfer(agent& owner, const std::string& number)
{
    return std::make_shared<auto_transfer>(&owner, &owner, auto_transfer::kName, owner.transport, number);
}

std::shared_ptr<action> call_control::make_transfer_to_ivr(agent& owner, bool wait, const std::string& private_data,
                                                          const std::string& language_type,
                                                          const std::string& operation_type)
{
    // The three strings fill the request by position. They share one type, so a swapped pair would
    // still compile and send the wrong text in each field.
    ivr_request request{private_data, language_type, operation_type};
    // The two kinds are separate classes with the same arguments. Only one branch runs, so the
    // request is moved from once.
    if (wait) {
        return std::make_shared<transfer_to_ivr_wait>(&owner, &owner, transfer_to_ivr_wait::kName, owner.transport,
                                                      std::move(request));
    }
    return std::make_shared<transfer_to_ivr>(&owner, &owner, transfer_to_ivr::kName, owner.transport,
                                             std::move(request));
}

std::shared_ptr<action> call_control::make_transfer_to_me(agent& owner,
                                                         std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare,
                                                         std::shared_ptr<SIPCCMsg_ACD_TransferCall> transfer)
{
    return std::make_shared<transfer_to_me>(&owner, &owner, transfer_to_me::kName, owner.transport,
                                            std::move(prepare), std::move(transfer));
}

std::shared_ptr<action> call_control::make_conference(agent& owner, uint32_t gateway_wan_ip, uint32_t gateway_lan_ip)
{
    // Both gateway addresses are plain uint32_t values, WAN first and then LAN. The compiler
    // cannot notice if they are exchanged.
    return std::make_shared<conference>(&owner, &owner, owner.transport, gateway_wan_ip, gateway_lan_ip,
                                        conference::kName);
}

std::shared_ptr<action> call_control::make_clear_call_conference(agent& owner, action_user& user, bool force_end)
{
    // The empty report marks this as a clearing that no incoming message set off, in contrast to
    // make_clear_conference_on_report(), which fills it.
    return std::make_shared<clear_call_conference>(&user, &owner, force_end, conference_report{},
                                                   clear_call_conference::kName, owner.transport);
}

std::shared_ptr<action> call_control::make_forced_logout_clear_conference(agent& owner, action_user& user)
{
    // Apart from the name, this equals make_clear_call_conference() with force_end false. The name
    // is therefore the only thing passed in that tells a forced logout from an ordinary clearing.
    return std::make_shared<clear_call_conference>(&user, &owner, false, conference_report{},
                                                   clear_call_conference::kForcedLogoutName, owner.transport);
}

std::shared_ptr<action> call_control::make_clear_conference_on_report(
    agent& owner, std::shared_ptr<SIPCCMsg_ACD_CallReleased> released,
    std::shared_ptr<SIPCCMsg_ACD_UserLeaveConference> member_left,
    std::shared_ptr<SIPCCMsg_ACD_ConferenceEnd> host_ended)
{
    // The three messages are placed by position: released call, member who left, ended host. They
    // are passed on as they come, null or not, so the action has to look at which of them is set.
    conference_report report{std::move(released), std::move(member_left), std::move(host_ended)};
    return std::make_shared<clear_call_conference>(&owner, &owner, false, std::move(report),
                                                   clear_call_conference::kName, owner.transport);
}

std::shared_ptr<action> call_control::make_join_conference(agent& owner,
                                                           std::shared_ptr<SIPCCMsg_ACD_ConferenceStart> announcement)
{
    return std::make_shared<join_conference>(&owner, &owner, join_conference::kName, owner.transport,
                                             std::move(announcement));
}

std::shared_ptr<action> call_control::make_query_extno_info(agent& owner, const std::string& text)
{
    return std::make_shared<query_extno_info>(&owner, &owner, query_extno_info::kName, owner.transport, text);
}

std::optional<extension_target> call_control::extension_found(const action& a) const
{
    // An action that is not a lookup gives an empty optional, so the caller may ask about whatever
    // action has just ended without testing its kind first.
    const auto* lookup = dynamic_cast<const query_extno_info*>(&a);
    if (lookup == nullptr) return std::nullopt;
    return lookup->target();
}

bool call_control::is_dial(const action& a) const
{
    // A new dial class must be added to this list to count as a dial. An auto_transfer does not
    // count, although it dials as one of its steps, because it derives from action directly.
    return dynamic_cast<const dial_pstn*>(&a) != nullptr || dynamic_cast<const dial_pstn_with_binding_phone*>(&a) != nullptr ||
           dynamic_cast<const dial_agent*>(&a) != nullptr;
}

std::shared_ptr<action> call_control::make_monitor_start(agent& owner, const std::string& target)
{
    return std::make_shared<monitor_start>(&owner, &owner, owner.transport, target);
}

std::shared_ptr<action> call_control::make_monitor_stop(agent& owner)
{
    return std::make_shared<monitor_stop>(&owner, &owner, owner.transport);
}

std::shared_ptr<action> call_control::make_monitor_answer(agent& owner,
                                                          std::shared_ptr<SIPCCMsg_Client_MonitRequest> request,
                                                          uint32_t ip, uint16_t port)
{
    return std::make_shared<monitor_answer>(&owner, &owner, owner.transport, std::move(request), ip, port);
}

std::shared_ptr<action> call_control::make_monitor_on_stop(agent& owner, const std::string& supervisor)
{
    return std::make_shared<monitor_on_stop>(&owner, &owner, owner.transport, supervisor);
}

std::shared_ptr<audio_stream> call_control::make_barge_in_stream(bool rtp, const std::string& codec)
{
    // No remote address is set here, so that field keeps its stream_param default; set_ear_talk()
    // is where an address is given to a stream's open_stream().
    stream_param p;
    p.rtp = rtp;
    p.cod = find_codec_descriptor(codec);
    return make_audio_stream_rtp(p);
}

bool call_control::is_answer_call(const action& a) const { return dynamic_cast<const answer_call*>(&a) != nullptr; }

bool call_control::is_clear_call(const action& a) const { return dynamic_cast<const clear_call*>(&a) != nullptr; }

bool call_control::rang_long(const action& answer) const
{
    const auto* a = dynamic_cast<const answer_call*>(&answer);
    // The null test comes first, so an action of another kind gives false and is never
    // dereferenced.
    return a != nullptr && a->rang_long();
}

void call_control::send_data(audio_stream& stream, const char* data, int length) { stream.send_data(data, length); }

void call_control::set_mute(audio_stream& stream, bool mute) { stream.set_mute(mute); }

void call_control::stop_play_agentid(audio_stream& stream) { stream.stop_play_agentid(); }

// Switching between talking and listening reopens the stream in the other mode. When on is false
// the given address is ignored: a call with port 5000 still opens for listening with address 0 and
// port 0.
void call_control::set_ear_talk(audio_stream& stream, bool on, uint32_t ip, uint16_t port)
{
    if (on) {
        stream.open_stream(kModeTalking, ip, port);
    } else {
        stream.open_stream(kModeListening, 0, 0);
    }
}

// The quorvex:: prefix is needed here and in the wrappers below. Without it the name would find
// this member first, and the method would call itself without end.
void call_control::play_dtmf_tone(char key) { quorvex::play_dtmf_tone(key); }
void call_control::prepare_sounds() { quorvex::prepare_sounds(); }

bool call_control::set_mixer_volume(int kind, uint32_t value) { return quorvex::set_mixer_volume(kind, value); }

// A line that cannot be read counts as silent.
int call_control::get_mixer_volume(int kind)
{
    // A reading of -1 becomes 0 and a reading of 40 stays 40, so callers can use the result as a
    // level but cannot tell a silent line from one that could not be read.
    const int volume = quorvex::get_mixer_volume(kind);
    return volume < 0 ? 0 : volume;
}

}  // namespace quorvex
