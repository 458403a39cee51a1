/*
 * Implements the call_actions interface, so code that holds only the interface can create call
 * actions, ask what kind one is and steer a call's audio without including the concrete action
 * headers. Every method declared here is an override, so a changed signature has to be changed in
 * call_actions as well. The class declares no fields: whatever an action needs comes in through
 * the agent and the other arguments.
 */
#pragma once
// The call actions and the call's audio as the agent reaches them.

#include "service/session/call_actions.h"

namespace quorvex {

class call_control : public call_actions {
public:
    std::shared_ptr<action> make_answer_call(agent& owner,
                                             std::shared_ptr<SIPCCMsg_ACD_CallDelivered> delivered) override;
    // The user receives the outcome and need not be the agent, which lets a larger action run this
    // one as a step of its own.
    std::shared_ptr<action> make_clear_call(agent& owner, action_user& user, bool rang_long, bool quiet,
                                            int32_t requested_state) override;
    // The outcome goes to the agent, as there is no user to choose.
    std::shared_ptr<action> make_clear_call_on_release(agent& owner, bool rang_long,
                                                       std::shared_ptr<SIPCCMsg_ACD_CallReleased> release) override;
    std::shared_ptr<action> make_dial_pstn(agent& owner, const std::string& number) override;
    std::shared_ptr<action> make_dial_agent(agent& owner, int32_t target_kind, const std::string& target) override;
    bool is_dial_agent(const action& a) const override;
    std::shared_ptr<action> make_hold_call(agent& owner, action_user& user) override;
    std::shared_ptr<action> make_retrieve_call(agent& owner, action_user& user) override;
    std::shared_ptr<action> make_transfer_call(agent& owner, action_user& user) override;
    std::shared_ptr<action> make_auto_transfer(agent& owner, const std::string& number) override;
    // wait selects between two action classes, a difference that the returned type does not show.
    std::shared_ptr<action> make_transfer_to_ivr(agent& owner, bool wait, const std::string& private_data,
                                                 const std::string& language_type,
                                                 const std::string& operation_type) override;
    std::shared_ptr<action> make_transfer_to_me(agent& owner, std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> prepare,
                                                std::shared_ptr<SIPCCMsg_ACD_TransferCall> transfer) override;
    std::shared_ptr<action> make_conference(agent& owner, uint32_t gateway_wan_ip, uint32_t gateway_lan_ip) override;
    // force_end is passed through unchanged; the two makers below fix it to false.
    std::shared_ptr<action> make_clear_call_conference(agent& owner, action_user& user, bool force_end) override;
    std::shared_ptr<action> make_forced_logout_clear_conference(agent& owner, action_user& user) override;
    std::shared_ptr<action> make_clear_conference_on_report(
        agent& owner, std::shared_ptr<SIPCCMsg_ACD_CallReleased> released,
        std::shared_ptr<SIPCCMsg_ACD_UserLeaveConference> member_left,
        std::shared_ptr<SIPCCMsg_ACD_ConferenceEnd> host_ended) override;
    std::shared_ptr<action> make_join_conference(agent& owner,
                                                 std::shared_ptr<SIPCCMsg_ACD_ConferenceStart> announcement) override;
    std::shared_ptr<action> make_monitor_start(agent& owner, const std::string& target) override;
    std::shared_ptr<action> make_monitor_stop(agent& owner) override;
    std::shared_ptr<action> make_monitor_answer(agent& owner, std::shared_ptr<SIPCCMsg_Client_MonitRequest> request,
                                                uint32_t ip, uint16_t port) override;
    std::shared_ptr<action> make_monitor_on_stop(agent& owner, const std::string& supervisor) override;
    std::shared_ptr<audio_stream> make_barge_in_stream(bool rtp, const std::string& codec) override;
    std::shared_ptr<action> make_query_extno_info(agent& owner, const std::string& text) override;
    // Meant for an action from make_query_extno_info(); for another kind the result is empty.
    std::optional<extension_target> extension_found(const action& a) const override;
    // The kind tests take a reference, so a caller holding a shared_ptr must make sure it is not
    // null before asking.
    bool is_answer_call(const action& a) const override;
    bool is_dial(const action& a) const override;
    bool is_clear_call(const action& a) const override;
    // False has two meanings: the answer action says it did not ring long, or the action is no
    // answer at all. Use is_answer_call() first where that matters.
    bool rang_long(const action& answer) const override;

    // The stream calls borrow the stream for the length of the call and keep no hold on it, so its
    // owner stays responsible for its lifetime.
    void send_data(audio_stream& stream, const char* data, int length) override;
    void set_mute(audio_stream& stream, bool mute) override;
    void stop_play_agentid(audio_stream& stream) override;
    void set_ear_talk(audio_stream& stream, bool on, uint32_t ip, uint16_t port) override;
    void play_dtmf_tone(char key) override;
    void prepare_sounds() override;
    bool set_mixer_volume(int kind, uint32_t value) override;
    // Never negative, because a failed reading is turned into 0.
    int get_mixer_volume(int kind) override;
};

}  // namespace quorvex
