#pragma once
// The telephony behind the tool bar's buttons and the pages' requests: each command is tested against
// its enable rule, becomes one call of the agent-panel control, and its outcome arrives later as the
// control's state event. A press sends one request: until the state event answers it (or the wait for
// it ends) further presses of the call commands are dropped and their buttons disabled.

#include "desktop/shell/frame/CommandStates.h"

#include <QObject>
#include <QString>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AgentSession;
class CCorvane;
class CMainFrame;
class QMenu;

class TelephonyCommands : public QObject {
    Q_OBJECT
public:
    using message_box = std::function<int(const std::string& title, const std::string& text, int with_cancel)>;
    // A page's login (1702, or 1703 with its token) for the login window; returns the page's result.
    using page_login = std::function<int(bool with_token, const std::string& text)>;

    static constexpr std::chrono::milliseconds kReplyWait{5000};     // for the state event a call asked for
    static constexpr std::chrono::milliseconds kPageDialWait{30000}; // a page dial the platform never answered
    static constexpr std::chrono::milliseconds kDialGuardWait{30000}; // the pre-dial end of a bound phone

    TelephonyCommands(CMainFrame& frame, AgentSession& session, std::function<CCorvane*()> control);

    // A command from a button, an accelerator, a menu or posted: dropped when its rule disables it.
    void Run(int id);
    // A page's request (1687, 1690-1716); the result a page would get.
    intptr_t OnPageMessage(uint32_t message, intptr_t wparam, intptr_t lparam);
    // An outside number ("T<trunk>:" and digits, or digits); an empty or malformed one is refused with a
    // balloon at the number edit, which gets the focus.
    void DialPstnTarget(const std::string& number);
    // Re-applies every rule to the tool bar.
    void ApplyStates();
    CommandInputs Inputs() const;

    void SetMessageBox(message_box box) { box_ = std::move(box); }
    void SetPageLogin(page_login login) { page_login_ = std::move(login); }
    void SetWaits(std::chrono::milliseconds reply, std::chrono::milliseconds page_dial);
    QMenu* ReasonMenu() const { return reasons_; }
    bool PageDialBusy() const { return m_bDialing; }
    bool Muted() const { return m_bMuted; }

    // The marks of the current call (the rules and the state display read them).
    bool m_bOutsideParty = false, m_bOutsideDialFromIdle = false, m_bOutsideDialInCall = false;
    bool m_bIncomingCall = false, m_bPayConference = false, m_bPageConference = false;
    std::string m_strDialTarget, m_strDialRequest, m_strConfNumber, m_strTalkNumber;
    std::string m_strLastNumber, m_strLastNumberShown;  // a hidden number a page gave, and its mask

private:
    void on_state(int state, int previous);
    void dial_from_tool_bar();
    void dial_analysed(const std::string& text);

    void page_dial(const std::string& target, bool encoded);
    void on_record(uint32_t kind, const std::vector<std::string>& texts);
    void hang_up();
    void take_break();
    void mute(bool on);
    void reset();
    void monitor(bool start);
    void transfer_to_ivr(const std::string& data, bool flag, const std::string& operation, short mode);
    void not_served(const char* method);
    void tip(const char* key, bool focus = true);
    void balloon(int id, const QString& html);
    void expect_reply(int id);
    bool waiting_reply(int id) const;
    void set_busy(bool busy);
    QWidget* button(int id) const;
    std::string number_text() const;
    void show_number(const std::string& text);

    CMainFrame& frame_;
    AgentSession& session_;
    std::function<CCorvane*()> control_;
    message_box box_;
    page_login page_login_;
    QMenu* reasons_;
    QTimer reply_timer_, page_dial_timer_, dial_guard_timer_;
    int pending_ = 0;  // the command whose state event is awaited
    bool m_bDialing = false;  // a page dial awaits its end
    bool m_bDialAfterHangup = false;
    bool m_bMuted = false;
    bool held_outside_ = false;  // the outside-party mark of the call put on hold
    bool m_bAnalyzeTarget = false;
};
