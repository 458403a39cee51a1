#pragma once
// The window a successful login hands over to until the main window exists: the agent's state, the
// system messages and the events the control reports, as they come.

#include "desktop/shell/CACDAutoLoginDlg.h"

#include <QWidget>

#include <string>

class QLabel;
class QListWidget;

class CAgentStateWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 500;  // older lines scroll away

    explicit CAgentStateWnd(QWidget* parent = nullptr);

    void SetLoggedIn(bool on);
    bool LoggedIn() const { return logged_in_; }
    void SetAgentState(int state);
    void ShowSystemMessage(const std::string& text);
    void PageEvent(const std::string& text);

    // The web-chat page and its flashing button are the main window's; this window has neither, so a
    // new talk only marks which flash picture the button would show.
    bool WebChatPageIsCurrent() const { return false; }
    void StartWebChatFlash(const std::string& key) { web_chat_flash_ = key; }
    const std::string& WebChatFlash() const { return web_chat_flash_; }

    // The channels the agent may serve (event 18 type 50).
    bool m_bWebChatEnabled = false;
    bool m_bPhoneChannel = true;

    QString StateText() const;
    QStringList Lines() const;
    CACDAutoLoginDlg* AutoLoginDlg() const { return auto_login_; }

signals:
    void closed();  // by the agent: the desktop ends

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void append(const QString& line);

    bool logged_in_ = false;
    std::string web_chat_flash_;  // empty: not flashing
    QLabel* state_;
    QListWidget* lines_;
    CACDAutoLoginDlg* auto_login_;  // built hidden; nothing starts it
};

// "Waiting", "Talking", ... for the agent states 0 to 17; "Unknown" for any other value.
const char* AgentStateName(int state);
