#pragma once
// The call dialogs of the main window: made once, hidden, when the main window is made (the speech
// window once the agent is logged in), shown and hidden by its tool-bar commands, hot key and
// messages, and fed by the control's events. The main window and the login window hand these on.
// The number list closes at a dial, as the dial is what it was opened for.

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"

#include <QObject>
#include <QTimer>

#include <chrono>

#include <functional>
#include <memory>
#include <string>

class CConfigFile;
class CConvertVoiceTextDlg;
class CGatewaySettingsDlg;
class COutDialAgentDlg;
class CPhoneKeyBoardDlg;
class CPhoneNumHistoryDlg;
class CSendSMSDlg;
class CTextParlone;
class IAgentPanel;
class QLineEdit;
class QWidget;

class CallDialogs : public QObject {
    Q_OBJECT
public:
    // What the dialogs use of the main window.
    struct Frame {
        QWidget* window = nullptr;
        QLineEdit* number_edit = nullptr;
        QWidget* sms_button = nullptr;
        QWidget* dial_pad_button = nullptr;
        QWidget* free_agents_button = nullptr;
        std::function<std::string()> own_name;                 // the agent's name in the chat
        std::function<void(const std::string& html)> change_tip;  // the help tip at the settings button
        std::function<void(const std::string& text)> status_line;
    };
    enum Command { kDial = 481, kDialPad = 337, kSms = 491, kTransferToIVR = 578, kSecondVerification = 756, kFreeAgents = 787 };
    static constexpr int kToggleNumberHistory = 1708;
    static constexpr int kSpeechHotKey = 2691;
    static constexpr int kSmsSucceeded = 100, kSmsFailed = 101;  // notices of event 18
    static constexpr std::chrono::milliseconds kFreeAgentsWait{5000};  // for the platform's answer

    CallDialogs(IAgentPanel& panel, Frame frame, CConfigFile& history,
                call_dialogs::message_box box = call_dialogs::DefaultMessageBox());
    ~CallDialogs() override;

    // A tool-bar command; false for one that is not the dialogs'.
    bool OnCommand(int id);
    void OnHotKey(int id);
    void OnWindowMessage(uint32_t message);
    // The control's free-agent event (its text as the control gives it).
    void OnFreeAgents(const std::string& department, const std::string& text);
    void OnReceiveInfo(const std::string& command, const std::string& data);
    void OnUserLoginInfo(int16_t type);
    void OnChatMessage(const std::string& sender, const std::string& text, int alert);
    void AgentLoggedIn();
    // The settings dialog's advanced button.
    void ShowGatewaySettings();
    void SetFreeAgentsWait(std::chrono::milliseconds wait);

    CTextParlone* TextChat() const { return chat_.get(); }
    CPhoneKeyBoardDlg* DialPad() const { return pad_.get(); }
    CSendSMSDlg* Sms() const { return sms_.get(); }
    COutDialAgentDlg* AgentChooser() const { return chooser_.get(); }
    CPhoneNumHistoryDlg* NumberHistory() const { return history_.get(); }
    CGatewaySettingsDlg* GatewaySettings() const { return gateway_.get(); }
    CConvertVoiceTextDlg* SpeechWindow() const { return speech_.get(); }

private:
    void say(const char* key);

    IAgentPanel& panel_;
    Frame frame_;
    std::unique_ptr<CTextParlone> chat_;
    std::unique_ptr<CPhoneKeyBoardDlg> pad_;
    std::unique_ptr<CSendSMSDlg> sms_;
    std::unique_ptr<COutDialAgentDlg> chooser_;
    std::unique_ptr<CPhoneNumHistoryDlg> history_;
    std::unique_ptr<CGatewaySettingsDlg> gateway_;
    std::unique_ptr<CConvertVoiceTextDlg> speech_;
    call_dialogs::message_box box_;
    QTimer free_agents_wait_;  // runs from the tool bar's query to its answer
};
