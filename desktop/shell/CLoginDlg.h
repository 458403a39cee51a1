#pragma once
// The login window (dialog 240): account, password, the save-password and bound-phone boxes, the login
// button and its progress bar. It hosts the agent-panel control (id 739), which starts the service, and
// receives the control's events: it writes the agent's session data (AgentSession) and hands them on to
// the main window, which follows the login. It lives as long as the process.
// At start it asks the update server, on a thread of its own, whether a newer desktop exists; after the
// login it watches the web-chat talks for silence.

#include "desktop/browsers_dialogs/UpdateCheckResult.h"
#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/CallDialogs.h"
#include "desktop/controls/CBkDialog.h"
#include "desktop/shell/CCorvane.h"
#include "desktop/shell/frame/CMainFrame.h"
#include "desktop/shell/session/AgentSession.h"
#include "desktop/shell/PageLogin.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tambra {
class SessionTable;
}
class CLoginNameHistoryDlg;
class ControlEventRelay;
class CLoginSettingsDlg;
class COVEditCtrl;
class CXPBitmapButton;
class CGradientProgressCtrl;
class QLabel;

class CLoginDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr const char* kServiceProgram = "Quorvex";
    // What the window's controls keep free at its right edge.
    static constexpr int kRightMargin = 10;
    // The platform counts the password in its own code page (GB18030 bytes).
    static constexpr size_t kMaxPasswordBytes = 32;
    // With 256 the service knows the log-on comes from the desktop; +1 names a server of the user's.
    static constexpr int16_t kDesktopLogon = 256;
    // DISPID 5 follows a successful event 1 after this long: the ACD sign-in waits for it.
    static constexpr std::chrono::milliseconds kLogonAgainDelay{5000};
    static constexpr std::chrono::milliseconds kProgressDelay{3000};
    // The service's own login time-outs end a login well within this; a silent service does not.
    static constexpr std::chrono::milliseconds kLoginAnswerLimit{60000};
    static constexpr int kReconnectSeconds = 60;
    // The update check starts once the window shows (polled this often) and may hold the login
    // button this long.
    static constexpr std::chrono::milliseconds kStartConnectPoll{200};
    static constexpr std::chrono::milliseconds kUpdateCheckLimit{5000};
    // Without the program files any version the server has counts as newer.
    static constexpr const char* kMissingFilesVersion = "1.0.0.0";
    // The update wizard's end when it applies the update: the desktop closes for the updater.
    static constexpr int kUpdateApplied = 4096;
    // Web-chat silence: checked this often; reported a third of the expiry apart when that expiry is
    // longer than the limit, else at the short period.
    static constexpr std::chrono::milliseconds kWebChatCheckPeriod{10000};
    static constexpr std::chrono::milliseconds kWebChatReportPeriod{20000};
    static constexpr uint32_t kWebChatLongExpiryMs = 60000;

    using message_box = std::function<int(const std::string& title, const std::string& text, int with_cancel)>;
    // Offers the update of the check's result and returns how it ended (kUpdateApplied: applied).
    using update_wizard = std::function<int(const UpdateCheckResult& offer)>;

    // program_dir holds the service program; env_overrides go to the service's environment; data_dir
    // holds Config.ini. The session is the application's; without one the dialog keeps its own.
    CLoginDlg(const std::string& program_dir, std::vector<std::string> env_overrides, const std::string& data_dir,
              AgentSession* session = nullptr, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // The window's title in the language loaded.
    static std::string WindowTitle();

    // Starts the service and hands it the access code. False when the service program is missing or
    // cannot be started; the login button is then disabled.
    bool SetUp(int32_t start_flags);

    CCorvane& Control() { return corvane_; }
    CMainFrame* MainFrame() const { return main_frame_.get(); }
    CallDialogs* Dialogs() const { return dialogs_.get(); }
    ControlEventRelay* Relay() const { return relay_.get(); }
    CLoginNameHistoryDlg* HistoryDlg() const { return history_; }
    CXPBitmapButton* HistoryButton() const { return history_button_; }
    // The history button: the drop-down under the account box.
    void OnHistory();
    // The settings button: the login settings, built at the first press.
    void OnLoginSettings();
    CLoginSettingsDlg* SettingsDlg() const { return settings_.get(); }
    // The skinned box by default; tests record instead.
    void SetMessageBox(message_box box) { box_ = std::move(box); }
    void SetLoginAnswerLimit(std::chrono::milliseconds limit) { answer_limit_ = limit; }
    void SetReconnectTick(std::chrono::milliseconds tick) { reconnect_timer_.setInterval(static_cast<int>(tick.count())); }
    void SetUpdateCheckLimit(std::chrono::milliseconds limit) { update_limit_timer_.setInterval(static_cast<int>(limit.count())); }
    // Where an update offer goes; the update wizard unless a test puts something else there.
    void SetUpdateWizard(update_wizard wizard) { update_wizard_ = std::move(wizard); }
    // The web-chat talks watched; the process's table by default.
    void SetWebChatSessions(tambra::SessionTable* sessions) { sessions_ = sessions; }

    // The update check (message 2229): starts its thread unless it ran before.
    void OnStartConnect();
    // The update offer (message 2228) of the finished check. False when there is nothing to offer.
    bool OnShowUpdate();
    // Timer 163: the talks silent too long are ended, those about to be are announced to the pages.
    void CheckWebChatTimeout();
    // Timer 166: every talk's silence goes to the platform.
    void ReportWebChatTimeout();

    // The login command (button 530 and Enter in either edit).
    void OnLogin();
    // A page's login (1702, 1703): the result the page gets.
    int OnWebLogin(const std::string& text);
    int OnWebLoginS(const std::string& coded);
    void EnableLoginControls(bool on);
    void SaveLoginConfig();

    // "<LC>key</LC>" replaced by the text of [IpccNotifyMsg] key, as long as an opening tag comes before
    // a closing one.
    static std::string ReplaceLanguageTokens(const std::string& text);

    // The session data this dialog writes: the fields of the session, under the names its handlers use.
    AgentSession& Session() { return *session_; }
private:
    std::unique_ptr<AgentSession> own_session_;
    AgentSession* session_;
public:
    bool& m_bLoggedOn = session_->m_bLoggedOn;
    int& m_nState = session_->m_nState;
    int& m_nPrevState = session_->m_nPrevState;
    int& m_nLoginType = session_->m_nLoginType;
    int& m_nAgentType = session_->m_nAgentType;
    int& m_nRole = session_->m_nRole;
    int& m_nIvrReturn = session_->m_nIvrReturn;
    int& m_nCallType = session_->m_nCallType;
    bool& m_bSmsEnabled = session_->m_bSmsEnabled;
    bool& m_bCanConference = session_->m_bCanConference;
    bool& m_bResetPending = session_->m_bResetPending;
    bool& m_bSaveInfo = session_->m_bSaveInfo;
    bool& m_bSavePassword = session_->m_bSavePassword;
    std::string& m_strAccount = session_->m_strAccount;
    std::string& m_strAgentAccount = session_->m_strAgentAccount;
    std::string& m_strDepartment = session_->m_strDepartment;
    std::string& m_strCompany = session_->m_strCompany;
    std::string& m_strDisplayAccount = session_->m_strDisplayAccount;
    std::string& m_strDisplayDepartment = session_->m_strDisplayDepartment;
    std::string& m_strSkillGroup = session_->m_strSkillGroup;
    std::string& m_strSkillDepartment = session_->m_strSkillDepartment;
    std::string& m_strCallId = session_->m_strCallId;
    std::string& m_strCaller = session_->m_strCaller;
    std::string& m_strCallee = session_->m_strCallee;
    std::string& m_strNotifyLogin = session_->m_strNotifyLogin;
    std::string& m_strCallTip = session_->m_strCallTip;

    COVEditCtrl* AccountEdit() const { return account_; }
    COVEditCtrl* PasswordEdit() const { return password_; }
    CXPBitmapButton* LoginButton() const { return login_; }
    CXPBitmapButton* SavePasswordBox() const { return save_password_; }
    CGradientProgressCtrl* Progress() const { return progress_; }
    int ReconnectCounter() const { return reconnect_counter_; }
    bool UpdateCheckRunning() const { return update_running_; }
    bool WebChatTimersActive() const { return webchat_check_timer_.isActive() && webchat_report_timer_.isActive(); }
    int WebChatReportPeriodMs() const { return webchat_report_timer_.interval(); }

    // The update check's state.
    bool m_bFilesPresent = false;
    int m_nUpdateStage = 0;  // 1 checking, 3 applied or nothing to do, 4 declined
    int m_nUpdateKind = UpdateCheckResult::kNotNewer;
    bool m_bUpdateTimedOut = false;
    bool m_bUpdateShown = false;
    UpdateCheckResult m_update;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build_controls(const std::string& data_dir);
    void pick_account(const QString& name);
    void load_settings();
    void set_web_base();
    void logon();
    void forget_password();
    void login_ended();
    void focus_field();
    void focus_edit(COVEditCtrl* edit);
    void settings_closed();
    QWidget* box_owner();
    int box(const std::string& title_key, const std::string& text, int with_cancel = 0);
    void page_event(const std::string& text);
    void wire_call_dialogs();
    void wire_page_login();
    int page_login(PageLogin request);
    void service_lost(bool reconnect);
    std::string service_held_text() const;
    void start_reconnect();
    void on_reconnect_tick();
    void update_check_done(const UpdateCheckResult& result);
    void enable_login_button();
    void start_web_chat_timers();

    // The control's events.
    void OnOnLogin(BOOL ok, int16_t code);
    void OnOnAgentLoginSucc(BOOL ok, const std::string& account, int16_t code);
    void OnOnAgentLogoutConf(int16_t code);
    void OnOnClientStateChange(int16_t state);
    void OnOnCallDelivered(const std::string& call_id, const std::string& caller, const std::string& callee,
                           const std::string& data);
    void OnOnChatMsgDelivered(const std::string& sender, const std::string& text);
    void OnOnAgentLoginFailed(const std::string& text);
    void OnOnServiceStateChange(int16_t state);
    void OnOnUserLoginInfo(int16_t type, const std::string& text);
    void OnOnNotifyAgentLoginConf(const std::string& text);
    void OnOnAddTalkToWebChat(const std::string& s1, const std::string& s2, const std::string& s3,
                              const std::string& s4, const std::string& s5, const std::string& s6,
                              const std::string& s7);
    void set_channels(const std::string& text);
    void set_web_chat_timeouts(const std::string& text);

    std::string program_dir_;
    std::vector<std::string> env_overrides_;
    std::string data_dir_;
    std::string config_path_;
    CCorvane corvane_;
    std::unique_ptr<CMainFrame> main_frame_;
    std::unique_ptr<ControlEventRelay> relay_;
    ControlPanel<CCorvane> panel_{corvane_};
    std::unique_ptr<CallDialogs> dialogs_;
    message_box box_;
    update_wizard update_wizard_;
    tambra::SessionTable* sessions_;

    const QImage* background_ = nullptr;  // the language package's, valid while it is loaded
    const QImage* bottom_ = nullptr;
    CXPBitmapButton* close_;
    CXPBitmapButton* minimize_;
    CXPBitmapButton* settings_button_;
    std::unique_ptr<CLoginSettingsDlg> settings_;
    CXPBitmapButton* account_icon_;
    CXPBitmapButton* password_icon_;
    COVEditCtrl* account_;
    COVEditCtrl* password_;
    CXPBitmapButton* login_;
    CXPBitmapButton* history_button_;
    CLoginNameHistoryDlg* history_;
    CXPBitmapButton* save_password_;
    CXPBitmapButton* bound_phone_;
    CGradientProgressCtrl* progress_;
    QLabel* save_password_label_;
    QLabel* bound_phone_label_;

    // Only from the login command to the login's end, and while logged in for the log-on after a
    // reconnection; never logged or written.
    std::string password_in_use_;
    bool login_pending_ = false;
    int error_box_state_ = 1;  // 1 no login-error box open
    int reconnect_counter_ = kReconnectSeconds;
    bool reconnecting_ = false;
    std::chrono::milliseconds answer_limit_ = kLoginAnswerLimit;
    QTimer answer_timer_, logon_again_timer_, progress_timer_, reconnect_timer_;
    QTimer start_connect_timer_, update_limit_timer_, webchat_check_timer_, webchat_report_timer_;
    QPoint drag_from_;

    bool service_started_ = false;
    bool update_running_ = false;
    std::atomic<bool> update_cancel_{false};
    std::thread update_thread_;  // the update check; joined at the end, cancelled first
};
