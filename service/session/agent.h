#pragma once
// The logged-in agent inside the service: the transport toward the platform's servers, the
// configuration, the agent state, the current action and the calls. Every received message goes
// through dispatch: the current action first, then the agent's own message map. The agent is also
// the user of the actions it starts and decides what follows each outcome.

#include "service/foundation/messaging/logTrans/LogUploader.h"
#include "service/foundation/messaging/routeSelector/RouteSelector.h"
#include "service/foundation/messaging/transport_client.h"
#include "service/protocol/transfer_messages.h"
#include "service/protocol/conf.h"
#include "service/session/action.h"
#include "service/session/call_actions.h"
#include "service/session/chat_talks.h"
#include "service/session/ipccmsg_target.h"
#include "service/session/local_call.h"
#include "service/session/tcp_state.h"
#include "service/session/sms_sender.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A message-map handler of the agent.
#define QUORVEX_HANDLER(name)                                                                   \
    bool name([[maybe_unused]] const std::shared_ptr<transport_client>& transport,               \
              [[maybe_unused]] int32_t msg_class, [[maybe_unused]] int32_t msg_type,              \
              [[maybe_unused]] const char* data, [[maybe_unused]] int32_t length,                 \
              [[maybe_unused]] uint32_t ip, [[maybe_unused]] uint16_t port)

namespace quorvex {

class base_iface;
class heart_beat_tracer;
class ipccmsg_loop;
class login_info;
class link_frame_writer;

class agent : public ipccmsg_target, public action_user, public std::enable_shared_from_this<agent> {
public:
    static constexpr uint16_t kDefaultSipPhonePort = 6000;
    static constexpr int64_t kTicksPerMs = 10000;  // 100-ns ticks
    static constexpr uint32_t kOcxHeartBeatMs = 2000;
    static constexpr int64_t kOcxSilenceTicks = 10000 * kTicksPerMs;  // 10 s
    // Beats of the service's own timer that the silence must also span: a process paused with its
    // desktop (a machine's sleep or snapshot) sees one late expiry, not the beats it did not send.
    static constexpr int32_t kOcxSilenceBeats = static_cast<int32_t>(kOcxSilenceTicks / kTicksPerMs / kOcxHeartBeatMs);
    static constexpr const char* kAccessCodeVariable = "ORVANTEL_ACCESS_CODE";

    // 100-ns ticks since 1970 UTC.
    using clock = std::function<int64_t()>;
    static int64_t system_ticks();

    // The control's port comes from the command line; the access code from the environment.
    // The server transport opens here and throws when it cannot.
    agent(base_iface* iface, ipccmsg_loop* loop, const std::vector<std::string>& command_line,
          std::string access_code, clock now = system_ticks);
    ~agent() override;
    agent(const agent&) = delete;
    agent& operator=(const agent&) = delete;

    // The entry of every received message.
    bool dispatch(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                  const char* data, int32_t length, uint32_t ip, uint16_t port);
    const message_map* get_message_map() const override;

    std::shared_ptr<action> get_current_action() const { return current_action_; }
    void set_current_action(action* a);
    void clear_current_action() { current_action_.reset(); }

    std::shared_ptr<local_call> get_active_call() const { return active_call; }
    void set_active_call(std::shared_ptr<local_call> call) { active_call = std::move(call); }
    void reset_call();
    std::shared_ptr<local_call> get_held_call() const { return held_call; }
    void drop_held_call() { held_call.reset(); }
    // Cancels a current action that still runs, makes this one current, then starts it.
    void start_action(const std::shared_ptr<action>& a);
    // The dial that follows a finished extension look-up (agent_call_commands.cpp).
    void dial_found_extension(const extension_target& target);

    void on_action_finished() override;
    void on_action_canceled(any reason) override;
    void on_action_failed() override;
    void on_action_timeout() override;

    // The heart beat toward the control: one now, then one every 2 s while it answers.
    void start_ocx_heart_beat();
    static void on_ocx_heart_beat_timer(const std::weak_ptr<agent>& self);
    // Sends a finished call answer or event to the control.
    bool send_to_control(const char* data, int32_t length);
    // A finished answer or event; one that did not fit its buffer is refused with a log line.
    bool send_frame(const link_frame_writer& frame);

    // The iface's transport, whose only peer is the control.
    void set_control_transport(std::shared_ptr<transport_client> transport);
    bool access_granted() const { return access_granted_; }

    // Events to the control (agent_events.cpp); each builds one datagram and sends it at once.
    void notify_event_login(int32_t outcome, int16_t flag);
    void notify_event_agent_login_succ(int32_t a, int16_t b, const std::string& t);
    void notify_event_agent_make_call_conf(int16_t value);
    void notify_agent_state_changed();
    void notify_call_delivered(const std::string& call_id, const std::string& caller, const std::string& callee,
                               const std::string& call_data);
    void notify_chat_msg_delivered(int32_t k, const std::string& talker, const std::string& content);
    void notify_system_msg(const std::string& text);
    void notify_queue_size(int32_t size);
    // Any thread: the event goes out from the loop.
    void on_audio_lost_rate(float rate);
    void notify_event_agent_login_failed(const std::string& text);
    void notify_event_pre_out_dial_end(const std::string& text);
    void notify_event_user_login_info(int16_t kind, const std::string& text);
    void notify_event_agent_out_dial_conf(const std::string& text);
    // Event 25: {"name": name, "param": param} as compact JSON.
    void notify_receive_info(const std::string& name, const std::string& param);
    void notify_add_talk_to_webchat(const std::string& t1, const std::string& t2, const std::string& t3,
                                    const std::string& t4, const std::string& t5, const std::string& t6,
                                    const std::string& t7);
    // Only a change is reported; entering the waiting state also asks the ACD for its queue.
    void set_agent_state(uint32_t state);
    bool is_in_call_state() const;

    // Agent timers (agent_timers.cpp).
    void start_query_call_queue_timer();
    void stop_query_call_queue_timer();
    void on_query_call_queue_timer();
    void start_toll_timer(int32_t kind, const std::string& login_time);
    static void on_toll_exit(const std::weak_ptr<agent>& self);

    // Login settings and the TCP proxy's state (agent_login_settings.cpp).
    bool select_login_server();
    std::string dump_login_info() const;
    void reset_login_state();
    // The callback for one connection attempt of the TCP proxy; it hands each report to the loop.
    std::function<void(int)> tcp_state_handler();
    void on_tcp_state(uint64_t attempt, int32_t result);
    // Creates and starts the login action (login.cpp).
    void start_login_action();
    // What follows a finished login: the agent's account, heart beats and queue timer (login.cpp).
    void on_login_finished();

    // Server heart beats (heart_beat.cpp).
    void start_acd_heart_beat();
    void stop_acd_heart_beat();
    void send_heart_beat_to_acd();
    [[noreturn]] void on_acd_heart_beat_lost();
    void send_one_key_switch_get_heart_beat();
    void one_key_switch_client_heart_beat();
    static void on_one_key_switch_client_heart_beat_timer(const std::weak_ptr<agent>& self);
    void send_one_key_switch_client_heart_beat();
    void stop_onekeyswitch_heart_beat();
    // The switch-over service's key-server policy for an expired request (one_key_switch.cpp).
    void on_key_server_request_timeout(const std::shared_ptr<ext_ipcc_message>& request);
    // Whether a push came from the register server in use.
    bool from_register_server(uint32_t ip, uint16_t port) const;

    // Text talks and chat lines (agent_chat.cpp).
    void on_chat_talk_delivered(const std::shared_ptr<SIPCCMsg_ACD_CallDelivered>& delivered);
    // true when the talk was open; the desktop hears of its end (event 18 kind 51).
    bool end_chat_talk(const std::string& call_id);
    void end_all_chat_talks();

    // Speech-to-text (agent_speech.cpp): started after each login; its threads run only while the
    // desktop has a direction switched on; switched off and results dropped at logout.
    void start_att_engine();
    void stop_att_engine();
    void on_attengine_get_result(int32_t direction, const std::string& text);  // any thread
    void notify_attengine_result(const std::string& text, int32_t direction);
    void apply_trunk_command(const std::string& param);
    // Speech scripts (agent_speech.cpp): refreshed and their command server started after each login,
    // with a fresh token for the business pages (event 25 "VoicePatterToken"); stopped at logout.
    void start_speech_scripts();
    void stop_speech_scripts();  // also when the agent goes: the server's listener is on this loop

    // The logout's tidy-up, shared by the forced logout: heart beats, queue and toll timers, speech (logout.cpp).
    void stop_logged_in_machinery();

    int64_t now() const { return now_(); }

    QUORVEX_HANDLER(action_Initialize);
    QUORVEX_HANDLER(action_logon2);
    QUORVEX_HANDLER(on_ActionPark);
    QUORVEX_HANDLER(on_ActionUnPark);
    QUORVEX_HANDLER(on_ActionProcess);
    QUORVEX_HANDLER(on_ActionUnProcess);
    QUORVEX_HANDLER(action_logout);
    QUORVEX_HANDLER(action_exit);
    QUORVEX_HANDLER(on_GetAgentType);
    QUORVEX_HANDLER(on_GetAgentAccount);
    QUORVEX_HANDLER(on_GetDeptment);
    QUORVEX_HANDLER(on_GetCorp);
    QUORVEX_HANDLER(on_GetIsSMSEnabled);
    QUORVEX_HANDLER(on_GetIVRReturn);
    QUORVEX_HANDLER(on_GetRemindTime);
    QUORVEX_HANDLER(on_GetIsOutDialMode);
    QUORVEX_HANDLER(on_GetCanConference);
    QUORVEX_HANDLER(on_GetIsCCNUser);
    QUORVEX_HANDLER(on_GetManagerID);
    QUORVEX_HANDLER(on_GetParkReasons);
    QUORVEX_HANDLER(on_OCXHeart_Resp);
    QUORVEX_HANDLER(on_OneKeySwitch_GetHeartBeatConf);
    QUORVEX_HANDLER(on_OneKeySwitch_ClientHeartBeatConf);
    QUORVEX_HANDLER(on_acd_heart_beat_response);
    QUORVEX_HANDLER(action_dial_pstn);
    QUORVEX_HANDLER(on_ActionHold);
    QUORVEX_HANDLER(on_ActionUnHold);
    QUORVEX_HANDLER(action_transfer);
    QUORVEX_HANDLER(action_call_agent);
    QUORVEX_HANDLER(action_call_ext_num);
    QUORVEX_HANDLER(on_ActionGetFullFreeAgentInfo);
    QUORVEX_HANDLER(on_ACD_DepartNAgentInfo);
    QUORVEX_HANDLER(action_call_department);
    QUORVEX_HANDLER(action_answer_call);
    QUORVEX_HANDLER(on_GetIsCallFromACD);
    QUORVEX_HANDLER(on_GetCallType);
    QUORVEX_HANDLER(on_GetPrivateData);
    QUORVEX_HANDLER(on_GetCallPartyType);
    QUORVEX_HANDLER(on_GetIsCallInOpenURL);
    QUORVEX_HANDLER(on_ActionOnHook);
    QUORVEX_HANDLER(on_ACD_CallReleased);
    QUORVEX_HANDLER(action_auto_transfer);
    QUORVEX_HANDLER(on_ActionGetTalkingAgent);
    QUORVEX_HANDLER(on_ACD_GetTalkingAgentConf);
    QUORVEX_HANDLER(on_GetIsMonit);
    QUORVEX_HANDLER(on_ActionStartMonit);
    QUORVEX_HANDLER(on_ActionStopMonit);
    QUORVEX_HANDLER(action_monitor_clear_call);
    QUORVEX_HANDLER(on_Client_MonitRequest);
    QUORVEX_HANDLER(on_Client_StopMonit);
    QUORVEX_HANDLER(on_MonitorClearCall);
    QUORVEX_HANDLER(on_ActionMonitorEarTalk);
    QUORVEX_HANDLER(on_ActionMonitorStopEarTalk);
    QUORVEX_HANDLER(on_ActionMonitorInterrupt);
    QUORVEX_HANDLER(on_ActionStartConference);
    QUORVEX_HANDLER(on_ActionEndConference);
    QUORVEX_HANDLER(on_ACD_UserLeaveConference);
    QUORVEX_HANDLER(on_ACD_ConferenceStart);
    QUORVEX_HANDLER(on_ACD_ConferenceEnd);
    QUORVEX_HANDLER(on_ActionTransferToIVR);
    QUORVEX_HANDLER(action_send_dtmf);
    QUORVEX_HANDLER(on_switch_service);
    QUORVEX_HANDLER(on_OneKeySwitch_GetServiceConf);
    QUORVEX_HANDLER(on_StopPlayAgentID);
    QUORVEX_HANDLER(on_ActionSendChat);
    QUORVEX_HANDLER(on_Text_TextChat);
    QUORVEX_HANDLER(on_ACD_PrepareTransfer);
    QUORVEX_HANDLER(on_ACD_TransferCall);
    QUORVEX_HANDLER(on_force_logout);
    QUORVEX_HANDLER(on_ACD_CallingQueueInfo);
    QUORVEX_HANDLER(on_Login_NotifyAgentLogin2Conf);
    QUORVEX_HANDLER(on_ACD_SetClientAgentState);
    QUORVEX_HANDLER(on_FileTransfer_StartUpload);
    QUORVEX_HANDLER(OnOnekeySwitchMsgNotify);
    QUORVEX_HANDLER(on_MakeCallViaClient);
    QUORVEX_HANDLER(on_GetRoleInCompany);
    QUORVEX_HANDLER(on_SetCallerSendingInDialing);
    QUORVEX_HANDLER(action_SetMuteMode);
    QUORVEX_HANDLER(on_ActionSetMuteModeEx);
    QUORVEX_HANDLER(on_GetIsOutDialOpenURL);
    QUORVEX_HANDLER(on_ActionWebChatClear);
    QUORVEX_HANDLER(action_web_chat_reportTimeOut);
    QUORVEX_HANDLER(action_send_cmd);

    int32_t desire_agent_state = -1;
    std::shared_ptr<CRouteSelector> route_selector;
    std::shared_ptr<CLogUploader> log_uploader;
    chat_talks chat_talk_table;
    ipccmsg_loop* loop;
    base_iface* iface;
    std::shared_ptr<transport_client> transport;  // "agent", toward the servers
    std::shared_ptr<quorvex::login_info> login_info;
    std::unique_ptr<conf> configuration;
    int32_t agent_state = 0;
    std::shared_ptr<local_call> active_call;
    std::shared_ptr<local_call> held_call;
    uint32_t control_ip = 0;    // network order
    uint16_t control_port = 0;  // network order
    uint64_t toll_timers[2] = {0, 0};
    std::mutex heart_beat_mutex;
    std::shared_ptr<heart_beat_tracer> acd_heart_beat;
    uint64_t ocx_heart_beat_timer = 0;
    int64_t ocx_heart_beat_time = 0;  // 100-ns ticks of the control's last answer
    int32_t ocx_unanswered_beats = 0;  // expiries of the beat timer since that answer
    state_flag logged_in;
    uint64_t queue_timer = 0;
    std::shared_ptr<SIPCCMsg_ACD_PrepareTransfer> last_prepare_transfer;
    bool one_key_switch_heart_beat = false;
    uint64_t one_key_switch_timer = 0;
    tcp_proxy_reports tcp_reports;
    // The call actions and the call's audio; without them call commands and call events are dropped.
    std::shared_ptr<call_actions> calls;
    // The template SMS sender and the hang-up SMS context of the calls.
    CSendSMSForTemplate sms_sender;
    uint32_t last_pstn_dial_tick = 0;  // ms tick of the last dial command that passed the window
    int32_t dtmf_seq = 0;
    // Milliseconds of the system tick counter; tests put in their own.
    std::function<uint32_t()> tick_ms;

private:
    bool from_control(uint32_t ip, uint16_t port) const;
    // The current action when it is the one that reported its outcome, cleared from the agent.
    std::shared_ptr<action> take_reporting_action();
    bool admits(const std::shared_ptr<transport_client>& transport, int32_t msg_class, int32_t msg_type,
                uint32_t ip, uint16_t port) const;
    void send_ocx_heart_beat();
    void arm_ocx_heart_beat_timer();

    std::shared_ptr<action> current_action_;
    std::shared_ptr<transport_client> control_transport_;
    std::string access_code_;
    bool access_granted_ = false;
    bool speech_scripts_on_ = false;
    clock now_;
};

}  // namespace quorvex
