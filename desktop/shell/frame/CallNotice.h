#pragma once
// The call that rings for the agent as a notification of the session, so that it reaches an agent who
// works in another program: it names the caller as the window's balloon does, its Answer brings the
// main window forward (with the activation token the service hands) and answers, and it goes when the
// call stops ringing here (answered, ended, gone to another agent) or the agent is logged out.

#include "desktop/foundation/DesktopNotifications.h"

#include <QObject>
#include <QString>

#include <memory>

class AgentSession;
class CMainFrame;

class CallNotice : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAnswer = "answer";
    static constexpr int kAnswerCommand = 487;

    // The session bus is reached at the first call, not before.
    CallNotice(CMainFrame* frame, AgentSession* session);

    // The notification service on another bus from now on (a test's own).
    void Connect(const QDBusConnection& bus);
    // A call delivered to the agent; caller: as the balloon shows it.
    void Ring(const QString& caller);
    void Withdraw();

private:
    void on_state(int state);
    void on_action(const QString& key, const QString& token);

    CMainFrame* frame_;
    AgentSession* session_;
    std::unique_ptr<DesktopNotifications> notifications_;
    bool shown_ = false;
    bool rang_ = false;  // the agent's state has been Ringing since the notification
};
