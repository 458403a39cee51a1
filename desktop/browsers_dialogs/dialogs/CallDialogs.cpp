/*
 * Connects the call dialogs with the main window and the agent panel. Commands, hot keys and
 * window messages come in from the main window and open, close or toggle dialogs; events of the
 * control are routed to the dialog that shows them. A single-shot timer links the query for free
 * colleagues with its answer, so that OnFreeAgents can tell a requested list from one that came
 * unasked. The speech window is missing until AgentLoggedIn, so its users test for it first.
 */
#include "desktop/browsers_dialogs/dialogs/CallDialogs.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/CConvertVoiceTextDlg.h"
#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneNumHistoryDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"
#include "desktop/browsers_dialogs/dialogs/CTransferToIVRDlg.h"
#include "desktop/browsers_dialogs/dialogs/FreeAgentList.h"
#include "desktop/controls/CMyBkDialog.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/controls/PopupPlacement.h"
#include "desktop/foundation/Environment.h"

#include <QLineEdit>

#include <algorithm>

namespace {

constexpr const char* kSpeechResult = "ATTEngineOnResult";
constexpr const char* kTrunksFromService = "UpdateTrunksFromService";
constexpr const char* kOwnTexts = "CallDialogs";

// Shown next to the control that opened it when hidden, hidden when shown.
void toggle(QWidget* popup, QWidget* anchor)
{
    if (popup->isVisible()) return popup->hide();
    CMyBkDialog::SetAnchor(anchor);
    PlacePopup(popup, anchor);
    popup->show();
}

// The buttons in Frame may be null; the pop-up is then placed by the window instead.
QWidget* or_window(QWidget* control, QWidget* window) { return control ? control : window; }

}  // namespace

// The number edit must exist, as it is dereferenced here and used later without a test. The
// callbacks in Frame may be empty.
CallDialogs::CallDialogs(IAgentPanel& panel, Frame frame, CConfigFile& history, call_dialogs::message_box box)
    : panel_(panel), frame_(std::move(frame)), box_(box)
{
    QWidget* parent = frame_.window;
    // The unique_ptrs own dialogs that get the window as their parent, so this object has to be
    // destroyed before that window.
    chat_ = std::make_unique<CTextParlone>(parent);
    pad_ = std::make_unique<CPhoneKeyBoardDlg>(panel_, *frame_.number_edit, parent);
    sms_ = std::make_unique<CSendSMSDlg>(panel_, box, parent);
    chooser_ = std::make_unique<COutDialAgentDlg>(box, parent);
    history_ = std::make_unique<CPhoneNumHistoryDlg>(history, *frame_.number_edit, parent);
    gateway_ = std::make_unique<CGatewaySettingsDlg>(panel_, parent);
    gateway_->SetMainWindowVisible([this] { return frame_.window && frame_.window->isVisible(); });
    connect(pad_.get(), &CPhoneKeyBoardDlg::command, this, [this](int id) { OnCommand(id); });
    connect(chat_.get(), &CTextParlone::sendTextChat, this, [this] {
        // The name is asked for at each send, so a change after construction is picked up.
        SendTextChat(*chat_, panel_, frame_.own_name ? frame_.own_name() : std::string(), box_);
    });
    // The chosen target is dialled and shown in the number edit.
    connect(chooser_.get(), &COutDialAgentDlg::agentChosen, this, [this](const COPYDATA_AGENT_CHOSEN& record) {
        history_->hide();
        panel_.ActionAgentOutDial(record.DialText(), static_cast<int16_t>(record.kind));
        frame_.number_edit->setText(QString::fromStdString(record.DialText()));
    });
    connect(gateway_.get(), &CGatewaySettingsDlg::trunksChangedTip, this, [this](const std::string& html) {
        if (frame_.change_tip) frame_.change_tip(html);
    });
    free_agents_wait_.setSingleShot(true);
    SetFreeAgentsWait(kFreeAgentsWait);
    connect(&free_agents_wait_, &QTimer::timeout, this, [this] { say("STRING_FREE_AGENTS_NO_ANSWER"); });
}

void CallDialogs::SetFreeAgentsWait(std::chrono::milliseconds wait)
{
    free_agents_wait_.setInterval(static_cast<int>(wait.count()));
}

void CallDialogs::say(const char* key)
{
    // Without a status_line callback the text is dropped.
    if (frame_.status_line) frame_.status_line(call_dialogs::Text(kOwnTexts, key).toStdString());
}

// Defined here because the header only declares the dialog classes, and unique_ptr needs the
// complete types to delete them.
CallDialogs::~CallDialogs() = default;

bool CallDialogs::OnCommand(int id)
{
    QWidget* window = frame_.window;
    switch (id) {
    case kDial: {
        // Every dialled number goes into the history; the edit's hint is no number. The list has
        // done its work: left open it would take the Escape that hangs up.
        history_->hide();
        const std::string number = frame_.number_edit->text().toStdString();
        if (!number.empty() && number != NumberPlaceholder()) history_->AddNumber(number);
        // False although the number was recorded, so that the caller carries on with the dial.
        return false;  // the dial itself is the telephony's
    }
    case kDialPad: toggle(pad_.get(), or_window(frame_.dial_pad_button, window)); return true;
    case kSms: {
        // Not a toggle: a second press places the window again and brings it to the front.
        PlacePopup(sms_.get(), or_window(frame_.sms_button, window));
        sms_->show();
        sms_->raise();
        return true;
    }
    case kTransferToIVR: TransferToIVR(panel_, CEnvironment::GetInstance().TransferToIVR != 0, window); return true;
    case kSecondVerification: SecondVerification(panel_); return true;
    // The wait starts only if the panel took the query; pressing again while it runs starts the
    // full time anew.
    case kFreeAgents:
        // A platform that answers nothing, or names no free colleague, is told on the status line.
        if (panel_.ActionGetFullFreeAgentInfo()) free_agents_wait_.start();
        return true;
    default: return false;
    }
}

void CallDialogs::OnHotKey(int id)
{
    // Before the login there is no speech window and the key has no effect.
    if (id != kSpeechHotKey || !speech_) return;
    speech_->setVisible(!speech_->isVisible());
}

void CallDialogs::OnWindowMessage(uint32_t message)
{
    if (message != kToggleNumberHistory) return;
    // Closing the list leaves the number edit as it is; only opening it empties the edit.
    if (history_->isVisible()) return history_->hide();
    toggle(history_.get(), frame_.number_edit);
    // The agent types on in the emptied number edit, wherever the system put the focus.
    frame_.number_edit->clear();
    frame_.window->activateWindow();
    frame_.number_edit->setFocus();
}

void CallDialogs::OnFreeAgents(const std::string& department, const std::string& text)
{
    // Has to be read before stop(), which would make it false. An answer that arrives after the
    // wait has run out therefore counts as unasked.
    const bool asked = free_agents_wait_.isActive();
    free_agents_wait_.stop();
    const std::string list = call_dialogs::FreeAgentListOfEvent(text);
    const auto groups = call_dialogs::ParseFreeAgentList(list);
    const bool any_agent = std::any_of(groups.begin(), groups.end(), [](const auto& g) { return !g.agents.empty(); });
    // Only a requested list without agents ends here, even if it names groups. An unasked one goes
    // on to the chooser, which thus also receives an empty list.
    if (asked && !any_agent) return say("STRING_NO_FREE_COLLEAGUE");
    // A chooser that is already open keeps its place and only gets the new list.
    if (!chooser_->isVisible()) {
        PlacePopup(chooser_.get(), or_window(frame_.free_agents_button, frame_.window));
        chooser_->show();
    }
    chooser_->OnCopyData({1, department, list});
}

void CallDialogs::OnReceiveInfo(const std::string& command, const std::string& data)
{
    if (command == kSpeechResult && speech_) speech_->AppendResult(data);
    if (command == kTrunksFromService) gateway_->LoadTrunks(data);
}

void CallDialogs::OnUserLoginInfo(int16_t type)
{
    // The event carries other notices too; only these two types concern the SMS dialog.
    if (type == kSmsSucceeded || type == kSmsFailed) sms_->OnSendResult(type == kSmsSucceeded);
}

void CallDialogs::OnChatMessage(const std::string& sender, const std::string& text, int alert)
{
    // The zeros keep what the agent is typing and mark the line as a colleague's; sender "4012"
    // becomes the header "4012:".
    chat_->AppendMessage(sender + ":", text, alert, 0, 0);
}

void CallDialogs::AgentLoggedIn()
{
    // A repeated login keeps the existing window and its text.
    if (!speech_) speech_ = std::make_unique<CConvertVoiceTextDlg>(panel_, frame_.window);
}

// Pressed again while it is open behind the settings, it comes forward with the keys.
void CallDialogs::ShowGatewaySettings()
{
    CentreOnScreen(gateway_.get());
    gateway_->show();
    gateway_->raise();
    gateway_->activateWindow();
}
