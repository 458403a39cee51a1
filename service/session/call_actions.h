#pragma once
// What the agent needs of the call-control actions and of the call's audio, both of which sit above
// the session: the program puts in the real ones, unit tests a recorder of their own.

#include "service/protocol/call_messages.h"
#include "service/protocol/conference_messages.h"
#include "service/protocol/transfer_messages.h"
#include "service/session/action.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvex {

class agent;
class audio_stream;

// What an extension look-up found to dial: the agent behind the extension, else a real number;
// both empty when there is nothing to dial.
struct extension_target {
    std::string agent;
    std::string number;
};

class call_actions {
public:
    virtual ~call_actions() = default;

    // "answer call action" for a delivered call.
    virtual std::shared_ptr<action> make_answer_call(agent& owner,
                                                     std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered) = 0;
    // "clear call action", hanging up on request; its outcome goes to the user.
    virtual std::shared_ptr<action> make_clear_call(agent& owner, action_user& user, bool rang_long, bool quiet,
                                                    int32_t requested_state) = 0;
    // "clear call action" made from the ACD's release report.
    virtual std::shared_ptr<action> make_clear_call_on_release(agent& owner, bool rang_long,
                                                               std::shared_ptr<SIPCCMsg_ACD_CallReleased> release) = 0;

    // "dial pstn action" for an outside number, or "dial pstn with binding phone action" for an agent
    // who works through a bound phone; the agent is its user.
    virtual std::shared_ptr<action> make_dial_pstn(agent& owner, const std::string& number) = 0;

    // "dial agent action" to an agent (CallParty_Agent) or a skill group (CallParty_Department);
    // the agent is its user.
    virtual std::shared_ptr<action> make_dial_agent(agent& owner, int32_t target_kind, const std::string& target) = 0;
    virtual bool is_dial_agent(const action& a) const = 0;

    // "hold call action" and "retrieve call action"; their outcome goes to the user.
    virtual std::shared_ptr<action> make_hold_call(agent& owner, action_user& user) = 0;
    virtual std::shared_ptr<action> make_retrieve_call(agent& owner, action_user& user) = 0;
    // "transfer call action": the held party joins the active one.
    virtual std::shared_ptr<action> make_transfer_call(agent& owner, action_user& user) = 0;
    // "auto transfer action" to the outside number; the agent is its user.
    virtual std::shared_ptr<action> make_auto_transfer(agent& owner, const std::string& number) = 0;
    // "transfer_to_ivr action", or with wait set "transfer_to_ivr_wait action", for the active call;
    // the agent is its user.
    virtual std::shared_ptr<action> make_transfer_to_ivr(agent& owner, bool wait, const std::string& private_data,
                                                         const std::string& language_type,
                                                         const std::string& operation_type) = 0;
    // "transfer to me action": takes over the call that the prepared transfer announced.
    virtual std::shared_ptr<action> make_transfer_to_me(agent& owner,
                                                        std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare,
                                                        std::shared_ptr<SIPCCMsg_ACD_TransferCall> transfer) = 0;

    // "conference action" joining the active and the held call; both gateway addresses (network
    // order) are 0 unless a barge-in passes them.
    virtual std::shared_ptr<action> make_conference(agent& owner, uint32_t gateway_wan_ip,
                                                    uint32_t gateway_lan_ip) = 0;
    // "clear conference": the agent's own end or leave of its conference (force_end: end it for all)...
    virtual std::shared_ptr<action> make_clear_call_conference(agent& owner, action_user& user, bool force_end) = 0;
    // ...or the forced logout's leave, "clear conference call action".
    virtual std::shared_ptr<action> make_forced_logout_clear_conference(agent& owner, action_user& user) = 0;
    // ...or one made by the ACD's report; exactly one of the messages is set.
    virtual std::shared_ptr<action> make_clear_conference_on_report(
        agent& owner, std::shared_ptr<SIPCCMsg_ACD_CallReleased> released,
        std::shared_ptr<SIPCCMsg_ACD_UserLeaveConference> member_left,
        std::shared_ptr<SIPCCMsg_ACD_ConferenceEnd> host_ended) = 0;

    // "join conference action" on the ACD's announcement of a conference another agent hosts.
    virtual std::shared_ptr<action> make_join_conference(agent& owner,
                                                         std::shared_ptr<SIPCCMsg_ACD_ConferenceStart> announcement) = 0;

    // Supervisor monitoring: the supervisor's "monitor_start action" on the target agent and its
    // "monitor_stop action"; the monitored agent's "monitor_answer action" for a request that came
    // from a supervisor's service at ip:port, and its "monitor_on_stop action".
    virtual std::shared_ptr<action> make_monitor_start(agent& owner, const std::string& target) = 0;
    virtual std::shared_ptr<action> make_monitor_stop(agent& owner) = 0;
    virtual std::shared_ptr<action> make_monitor_answer(agent& owner,
                                                        std::shared_ptr<SIPCCMsg_Client_MonitRequest> request,
                                                        uint32_t ip, uint16_t port) = 0;
    virtual std::shared_ptr<action> make_monitor_on_stop(agent& owner, const std::string& supervisor) = 0;
    // A barge-in's customer leg: a stream of that framing (rtp) and codec name; its init_result tells
    // whether it can carry voice.
    virtual std::shared_ptr<audio_stream> make_barge_in_stream(bool rtp, const std::string& codec) = 0;
    // "query extno info action" for the desktop's extension dial (the text ends with the typed "#").
    virtual std::shared_ptr<action> make_query_extno_info(agent& owner, const std::string& text) = 0;
    // What a finished extension look-up found; nothing for any other action.
    virtual std::optional<extension_target> extension_found(const action& a) const = 0;

    virtual bool is_answer_call(const action& a) const = 0;
    // A dial of an outside number, another agent or through the bound phone.
    virtual bool is_dial(const action& a) const = 0;
    virtual bool is_clear_call(const action& a) const = 0;
    // Whether an answer action rang more than 20 whole seconds before its last cancel.
    virtual bool rang_long(const action& answer) const = 0;

    // The call's audio and the agent's own sound card.
    virtual void send_data(audio_stream& stream, const char* data, int length) = 0;
    virtual void set_mute(audio_stream& stream, bool mute) = 0;
    virtual void stop_play_agentid(audio_stream& stream) = 0;
    // A listen-in's ear talk: on, the supervisor's voice goes to ip:port; off, the stream only listens.
    virtual void set_ear_talk(audio_stream& stream, bool on, uint32_t ip, uint16_t port) = 0;
    virtual void play_dtmf_tone(char key) = 0;
    // The agent is logging in: the sound library starts now, so that the first call does not wait for it.
    virtual void prepare_sounds() = 0;
    virtual bool set_mixer_volume(int kind, uint32_t value) = 0;
    virtual int get_mixer_volume(int kind) = 0;
};

}  // namespace quorvex
