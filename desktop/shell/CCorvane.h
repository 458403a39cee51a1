#pragma once
// The desktop's typed front of the agent-panel control: the corvane library in this process, which
// starts the service, holds the local link and carries calls and events. Each of the 108 methods is
// one call by its dispid; a getter is a round trip with a short bounded wait and a defined default
// (0, FALSE or an empty text). Events are raised on the UI thread, in order, one at a time: those that
// arrive while a handler runs (also while it waits in a getter or a modal box) wait for it to return.

#include "standins/corvane/control.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using BOOL = int32_t;  // nonzero is true, as the control's callers pass it

class CCorvane : public QObject {
    Q_OBJECT
public:
    using log_sink = std::function<void(const std::string&)>;

    static constexpr std::chrono::milliseconds kGetterWait{1000};
    // Three missed beats of the service's 2 s heart beat.
    static constexpr std::chrono::milliseconds kSilenceLimit{6000};
    static constexpr size_t kMaxWaitingCalls = 64;  // calls made before the link opened
    static constexpr std::chrono::milliseconds kExitWait{2000};  // for the service to end at our end
    // For a silent service that runs again to beat before it is ended: one that has just continued
    // beats at once, its beat being overdue.
    static constexpr std::chrono::milliseconds kBeatGrace{1000};

    explicit CCorvane(QObject* parent = nullptr);
    ~CCorvane() override;

    // Opens the link and starts the service program; env_overrides ("NAME=value") go into its
    // environment. False when the port cannot be opened or the program cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& env_overrides = {});
    bool IsServiceRunning() const;
    // The service runs and has not gone silent since its loss was last raised: calls reach it.
    bool ServiceAnswers() const;
    // Starts the service program again when the last one has ended or no longer answers; one that
    // still runs (hung, or stopped) is killed and reaped first, so that it frees the data folder for
    // the next. The beats already received count first, and a silent service that is not stopped gets
    // kBeatGrace to beat: one that beats again is kept (event 16 with 1). The link opens anew at the
    // new one's first beat (event 16 with 1 when the loss was raised) and calls made meanwhile wait
    // for it. False when the service answers, was never started, or cannot be ended or started.
    bool RestartService();
    pid_t ServicePid() const;
    // The last service ended at its start because another service holds its data folder.
    bool AnotherServiceRuns() const;

    // Where the library's own log lines go (refused methods, lost service); the log by default.
    void SetLogSink(log_sink sink);
    void SetGetterWait(std::chrono::milliseconds wait) { getter_wait_ = wait; }
    void SetSilenceLimit(std::chrono::milliseconds limit) { silence_limit_ = limit; }

    // False for the methods that reach no one: the service has no handler and this front refuses them.
    static bool IsServed(int32_t dispid);

    // The reason a later ActionPark is for (SetParkReason); -1 when none was set.
    int16_t ParkReason() const { return park_reason_; }

    // The 108 methods, by dispid.
    void ActionLogon(const std::string& a, const std::string& b, int16_t c, const std::string& d);
    void ActionLogon2(const std::string& a, const std::string& account, const std::string& password, int16_t option,
                      const std::string& server);
    void ActionReset();
    void ActionLogout();
    void ActionLogonAgain();
    void ActionCallDepartment(const std::string& target);
    void ActionCallAgent(const std::string& target);
    void ActionCallOtherAgent(const std::string& target);
    void ActionCallPstn(const std::string& target);
    void ActionCallExtNum(const std::string& target);
    void ActionCallOtherDepartment(const std::string& target);
    void ActionOnHook();
    void ActionOffHook();
    void ActionPark();
    void ActionUnPark();
    void ActionProcess();
    void ActionUnProcess();
    void ActionHold();
    void ActionUnHold();
    void ActionTransfer();
    void ActionAutoTransfer();
    void ActionStartMonit(const std::string& agent, const std::string& b, const std::string& c);
    void ActionStopMonit();
    void ActionForceDisconnect(const std::string& a);
    void ActionGetFullFreeAgentInfo();
    void ActionGetGroupInfo();
    void ActionGetOneGroupFreeAgentInfo(const std::string& group);
    void ActionGetTalkingAgent();
    void ActionSendDTMF(int16_t key);
    void ActionChangePassword(const std::string& a, const std::string& b, const std::string& c);
    void ActionChangeEarphoneVolume(int16_t volume);
    void ActionChangeMicVolume(int16_t volume);
    void ActionSendSMS(const std::string& numbers, const std::string& text);
    void ActionSendChat(const std::string& text);
    void ConfigPortSettings(BOOL a, int32_t b, int32_t c, int32_t d, BOOL e, BOOL f);
    void ConfigRecSettings(BOOL a);
    void ConfigOutDialSettings(BOOL a, BOOL b, const std::string& c, const std::string& d);
    void ConfigSoundSettings(BOOL a, BOOL b, BOOL c, BOOL d);
    int16_t GetLoginManner();
    std::string GetDeptment();
    std::string GetCorp();
    int16_t GetCallType();
    std::string GetCallFrom();
    std::string GetPrivateData();
    std::string GetRecInvokeID();
    int16_t GetClientState();
    int16_t GetLogonType();
    int16_t GetCallPartyType();
    BOOL GetAgentHasLogon();
    // Opens the link: the library's own access code goes to the service (the text given is not a
    // code the service knows). TRUE once the code went out or goes out at the service's first beat.
    BOOL Initialize(int16_t flags, const std::string& code);
    void Exit();
    int16_t GetRoleInCompany();
    std::string GetAgentAccount();
    BOOL GetIsCCNUser();
    int16_t GetAgentType();
    BOOL GetIsSMSEnabled();
    std::string GetAgentExtNum();
    std::string GetAgentPhoneNo();
    std::string GetManagerID();
    BOOL GetIsSuperAgent();
    BOOL GetIsMasterSuperAgent();
    void ActionSendStrMsg(const std::string& destinations, const std::string& content);
    std::string GetRemindTime();
    void ActionSettings();
    void ActionMonit();
    void ActionAgentOutDial(const std::string& number, int16_t kind);
    BOOL GetIsMonit();
    std::string GetSMSParamsInfo();
    std::string GetAllSettings();
    std::string GetBriefStatisticInfo(const std::string& a);
    void ActionSaveBriefStatisticInfo();
    void ActionSetMuteMode(BOOL mute);
    void ActionTransferToIVR(const std::string& a, BOOL b, const std::string& c, const std::string& d, int16_t kind);
    std::string GetTransferToIVRParamsInfo();
    BOOL GetIsCallFromACD();
    void ActionUpdateSettings();
    BOOL GetIsOutDialOpenURL();
    int16_t GetIVRReturn();
    void SetProductVersion(int16_t a, const std::string& b);
    std::string GetRecInvokePath();
    std::string GetAgentID();
    void SetOriginalData(const std::string& data);
    void ActionOutDial(const std::string& number);
    void SetSelectGroup(const std::string& group);
    void ActionAutoTransferEx(const std::string& a);
    void ActionOutDialWithRecSetting(const std::string& a, const std::string& b);
    void ActionOffHookWithRecSetting(const std::string& a);
    BOOL GetIsCallInOpenURL();
    std::string GetParkReasons();
    void SetParkReason(int16_t n);
    void SetCallerSendingInDialing(const std::string& caller);
    void ActionJoinOutDialMode(BOOL join);
    BOOL GetIsOutDialMode();
    std::string GetMoudleFilePath();
    void ActionSetMuteModeEx(int32_t device, int32_t volume, BOOL on);
    void ActionStartConference();
    void ActionEndConference();
    BOOL GetCanConference();
    void StopPlayAgentID();
    void ActionACDAutoLogin();
    void SetLogonMode(int16_t mode);
    void ActionWebChatClear(const std::string& call_id, BOOL flag);
    void ActionWebChatReportTimeOut(const std::string& json);
    void ActionSendCmd(const std::string& name, const std::string& value);
    void ActionMonitorClearCall();
    void ActionMonitorEarTalk();
    void ActionMonitorStopEarTalk();
    void ActionMonitorInterrupt();

signals:
    void OnLogin(BOOL ok, int16_t code);
    void OnAgentLoginSucc(BOOL ok, std::string account, int16_t code);
    void OnAgentLogoutConf(int16_t code);
    void OnAgentMakeCallConf(int16_t code);
    void OnClientStateChange(int16_t state);
    void OnCallDelivered(std::string call_id, std::string caller, std::string callee, std::string data);
    void OnSystemStatusInfo(std::string text);
    void OnChatMsgDelivered(std::string sender, std::string text, BOOL flag);
    void OnQueueSize(int32_t size);
    void OnGetGroupInfo(std::string text);
    void OnGetOneGroupFreeAgentInfo(std::string text);
    void OnGetFullFreeAgentInfo(std::string text);
    void OnGetFullTalkingAgentInfo(std::string text);
    void OnAudioLostRate(std::string text);
    void OnAgentLoginFailed(std::string text);
    void OnServiceStateChange(int16_t state);  // 0 the service is gone or silent, 1 it beats again
    void OnPreOutDialEnd(std::string text);
    void OnUserLoginInfo(int16_t type, std::string text);
    void OnAgentOutdialConf(std::string text);
    void OnACDSendStrMsg(std::string a, std::string b);
    void OnLoginSendStrMsg(int32_t a, std::string b, std::string c);
    void OnIVRReturnToAgentConf(std::string text);
    void OnNotifyAgentLoginConf(std::string text);
    void OnAddTalkToWebChat(std::string s1, std::string s2, std::string s3, std::string s4, std::string s5,
                            std::string s6, std::string s7);
    void OnReceiveInfo(std::string command, std::string data);

private:

    // Calls: sent at once, or kept in order until the link opens.
    void send(const quorvex::link_frame_writer& call);
    template <class... Args>
    void invoke(int32_t dispid, const char* name, const Args&... args);
    // Getters: the answer's datagram, or nothing when none came within the wait.
    bool query(int32_t dispid, const char* name, corvane::link_message& answer);
    std::string query_text(int32_t dispid, const char* name);
    int32_t query_number(int32_t dispid, const char* name);
    void refuse(const char* name);
    void log(const std::string& line);

    // Receive thread.
    void on_link_message(const corvane::link_message& m);
    void queue_event(corvane::link_message m);
    // UI thread.
    void dispatch_events();
    void raise(const corvane::link_message& m);
    void watch_link();
    void read_beats();
    bool beats_within_grace();

    std::unique_ptr<corvane::control> control_;
    QTimer watchdog_;
    log_sink log_;
    std::chrono::milliseconds getter_wait_ = kGetterWait;
    std::chrono::milliseconds silence_limit_ = kSilenceLimit;
    bool initialize_pending_ = false;
    bool link_open_ = false;
    std::vector<quorvex::link_frame_writer> waiting_calls_;
    size_t beats_seen_ = 0;
    std::chrono::steady_clock::time_point last_beat_;
    bool service_lost_ = false;  // event 16 with 0 raised, none with 1 since
    bool loss_raised_ = false;   // for the service process that runs now
    bool exit_requested_ = false;
    bool dispatching_ = false;
    int16_t park_reason_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    int32_t awaited_ = 0;  // the dispid a getter waits for; 0 none
    std::vector<char> answer_;
    bool answer_arrived_ = false;
    std::deque<corvane::link_message> events_;
};
