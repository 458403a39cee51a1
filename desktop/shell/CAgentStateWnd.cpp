/*
 * Displays an agent's state by name above a running list of time-stamped lines. System messages
 * and page events both go through append, which stamps them, trims the list and scrolls to the
 * end, so they share one order and one limit. Logging out resets the state label but keeps the
 * lines. The child widgets belong to the window through Qt's parent links.
 */
#include "desktop/shell/CAgentStateWnd.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QTime>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr std::array<const char*, 18> kStateNames = {
    "NoLogin",     "Waiting", "Ringing", "Parking",       "Talking",       "OpTalking",
    "ForeProcess", "BackProcess", "Holding", "Held",      "Dialing",       "DialUnderHold",
    "TalkUnderHold", "ConnSucc_NoSend", "PreDial", "ConferencePreside", "ConferenceJoin", "IVRnWait"};
constexpr int kWidth = 480, kHeight = 360;

}  // namespace

const char* AgentStateName(int state)
{
    // Checked before the cast: a negative state turned into size_t would become a huge index.
    if (state < 0 || state >= static_cast<int>(kStateNames.size())) return "Unknown";
    return kStateNames[static_cast<size_t>(state)];
}

CAgentStateWnd::CAgentStateWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName("AgentState");
    setWindowTitle("TAMBRA Client");
    state_ = new QLabel(this);
    state_->setObjectName("state");
    lines_ = new QListWidget(this);
    lines_->setObjectName("events");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(state_);
    layout->addWidget(lines_);
    resize(kWidth, kHeight);
    SetAgentState(0);
    auto_login_ = new CACDAutoLoginDlg(this);
    auto_login_->hide();
}

void CAgentStateWnd::SetLoggedIn(bool on)
{
    logged_in_ = on;
    // Logging in leaves the label alone; the new state has to come through SetAgentState.
    if (!on) SetAgentState(0);
}

void CAgentStateWnd::SetAgentState(int state)
{
    state_->setText(QString::fromUtf8(AgentStateName(state)));
}

void CAgentStateWnd::ShowSystemMessage(const std::string& text)
{
    append(QString::fromStdString(text));
}

void CAgentStateWnd::PageEvent(const std::string& text)
{
    append(QString::fromStdString(text));
}

QString CAgentStateWnd::StateText() const
{
    return state_->text();
}

QStringList CAgentStateWnd::Lines() const
{
    QStringList out;
    for (int i = 0; i < lines_->count(); ++i) out << lines_->item(i)->text();
    return out;
}

void CAgentStateWnd::append(const QString& line)
{
    // The new line goes in before the trimming, so with 500 lines present the 501st pushes out the
    // oldest. takeItem hands ownership to the caller, hence the delete.
    lines_->addItem(QTime::currentTime().toString("HH:mm:ss ") + line);
    while (lines_->count() > kMaxLines) delete lines_->takeItem(0);
    lines_->scrollToBottom();
}

void CAgentStateWnd::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first; a slot connected directly to closed then runs while
    // this handler is still active.
    QWidget::closeEvent(event);
    emit closed();
}
