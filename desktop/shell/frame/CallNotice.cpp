/*
 * Keeps one desktop notification in step with the agent's ringing state. Ring shows it; leaving
 * state 2 or a logout takes it down through Withdraw, and its answer action becomes a WM_COMMAND
 * posted to the frame. shown_ gates Withdraw and the action, while rang_ tells a call that stopped
 * ringing from one whose ringing state has yet to arrive.
 */
#include "desktop/shell/frame/CallNotice.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/shell/frame/CMainFrame.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "desktop/shell/session/AgentSession.h"
#include "platform/qt/window_message.h"

namespace {
constexpr int kRinging = 2;

QString text(const char* section, const char* key)
{
    return QString::fromStdString(GetDesktopString(section, key));
}
}  // namespace

CallNotice::CallNotice(CMainFrame* frame, AgentSession* session) : QObject(frame), frame_(frame), session_(session)
{
    connect(session_, &AgentSession::stateChanged, this, [this](int state, int) { on_state(state); });
    connect(frame_, &CMainFrame::loggedOut, this, &CallNotice::Withdraw);
}

void CallNotice::Connect(const QDBusConnection& bus)
{
    notifications_ = std::make_unique<DesktopNotifications>(bus);
    shown_ = rang_ = false;
    connect(notifications_.get(), &DesktopNotifications::actionInvoked, this, &CallNotice::on_action);
}

void CallNotice::Ring(const QString& caller)
{
    if (!notifications_) Connect(QDBusConnection::sessionBus());
    notifications_->Show(text("CMainFrame", "LMQ_AGENT_NAME"), text("HelpTooltip", "HELP_TOOLTIP_COMINGPHONE").arg(caller),
                        QString(), {{kAnswer, text("CMainFrameButtons", "487")}});
    shown_ = true;
    // The state may turn 2 only after this call; until it does, on_state lets changes to other
    // states pass without withdrawing.
    rang_ = session_->m_nState == kRinging;
}

void CallNotice::Withdraw()
{
    if (!shown_) return;
    shown_ = rang_ = false;
    notifications_->Withdraw();
}

void CallNotice::on_state(int state)
{
    if (state == kRinging) {
        rang_ = true;
    } else if (rang_) {
        Withdraw();
    }
}

void CallNotice::on_action(const QString& key, const QString& token)
{
    if (key != kAnswer || !shown_) return;
    // Clears shown_ first, so a repeated action for the same notification stops at the check
    // above.
    Withdraw();
    frame_->BringForward(token);
    // The answer button's command, under the button's own rule: a call that stopped ringing is not answered.
    platform::post_message(frame_, frame_msg::WM_COMMAND, kAnswerCommand);
}
