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
#include "desktop/foundation/Environment.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

namespace {

constexpr const char* kSpeechResult = "ATTEngineOnResult";
constexpr const char* kTrunksFromService = "UpdateTrunksFromService";

QPoint bottom_left(const QWidget* w) { return w->mapToGlobal(QPoint(0, w->height())); }

// Shown when hidden, hidden when shown.
void toggle(QWidget* popup, const QPoint& at, QWidget* anchor)
{
    if (popup->isVisible()) return popup->hide();
    CMyBkDialog::SetAnchor(anchor);
    popup->move(at);
    popup->show();
}

}  // namespace

CallDialogs::CallDialogs(IAgentPanel& panel, Frame frame, CConfigFile& history, call_dialogs::message_box box)
    : panel_(panel), frame_(std::move(frame)), box_(box)
{
    QWidget* parent = frame_.window;
    chat_ = std::make_unique<CTextParlone>(parent);
    pad_ = std::make_unique<CPhoneKeyBoardDlg>(panel_, *frame_.number_edit, parent);
    sms_ = std::make_unique<CSendSMSDlg>(panel_, box, parent);
    chooser_ = std::make_unique<COutDialAgentDlg>(box, parent);
    history_ = std::make_unique<CPhoneNumHistoryDlg>(history, *frame_.number_edit, parent);
    gateway_ = std::make_unique<CGatewaySettingsDlg>(panel_, parent);
    gateway_->SetMainWindowVisible([this] { return frame_.window && frame_.window->isVisible(); });
    connect(pad_.get(), &CPhoneKeyBoardDlg::command, this, [this](int id) { OnCommand(id); });
    connect(chat_.get(), &CTextParlone::sendTextChat, this, [this] {
        SendTextChat(*chat_, panel_, frame_.own_name ? frame_.own_name() : std::string(), box_);
    });
    // The chosen target is dialled and shown in the number edit.
    connect(chooser_.get(), &COutDialAgentDlg::agentChosen, this, [this](const COPYDATA_AGENT_CHOSEN& record) {
        panel_.ActionAgentOutDial(record.DialText(), static_cast<int16_t>(record.kind));
        frame_.number_edit->setText(QString::fromStdString(record.DialText()));
    });
    connect(gateway_.get(), &CGatewaySettingsDlg::trunksChangedTip, this, [this](const std::string& html) {
        if (frame_.change_tip) frame_.change_tip(html);
    });
}

CallDialogs::~CallDialogs() = default;

bool CallDialogs::OnCommand(int id)
{
    QWidget* window = frame_.window;
    switch (id) {
    case kDial: {
        // Every dialled number goes into the history; the edit's hint is no number.
        const std::string number = frame_.number_edit->text().toStdString();
        if (!number.empty() && number != NumberPlaceholder()) history_->AddNumber(number);
        return false;  // the dial itself is the telephony's
    }
    case kDialPad: toggle(pad_.get(), bottom_left(window), window); return true;
    case kSms: {
        QWidget* under = frame_.sms_button ? frame_.sms_button : window;
        sms_->move(bottom_left(under));
        sms_->show();
        sms_->raise();
        return true;
    }
    case kTransferToIVR: TransferToIVR(panel_, CEnvironment::GetInstance().TransferToIVR != 0, window); return true;
    case kSecondVerification: SecondVerification(panel_); return true;
    case kFreeAgents: panel_.ActionGetFullFreeAgentInfo(); return true;
    default: return false;
    }
}

void CallDialogs::OnHotKey(int id)
{
    if (id != kSpeechHotKey || !speech_) return;
    speech_->setVisible(!speech_->isVisible());
}

void CallDialogs::OnWindowMessage(uint32_t message)
{
    if (message != kToggleNumberHistory) return;
    QWidget* window = frame_.window;
    if (history_->isVisible()) return history_->hide();
    history_->setFixedWidth(window->width());
    toggle(history_.get(), bottom_left(window) + QPoint(0, 1), frame_.number_edit);
    // The agent types on in the emptied number edit, wherever the system put the focus.
    frame_.number_edit->clear();
    window->activateWindow();
    frame_.number_edit->setFocus();
}

void CallDialogs::OnFreeAgents(const std::string& department, const std::string& text)
{
    if (!chooser_->isVisible()) chooser_->show();
    chooser_->OnCopyData({1, department, call_dialogs::FreeAgentListOfEvent(text)});
}

void CallDialogs::OnReceiveInfo(const std::string& command, const std::string& data)
{
    if (command == kSpeechResult && speech_) speech_->AppendResult(data);
    if (command == kTrunksFromService) gateway_->LoadTrunks(data);
}

void CallDialogs::OnUserLoginInfo(int16_t type)
{
    if (type == kSmsSucceeded || type == kSmsFailed) sms_->OnSendResult(type == kSmsSucceeded);
}

void CallDialogs::OnChatMessage(const std::string& sender, const std::string& text, int alert)
{
    chat_->AppendMessage(sender + ":", text, alert, 0, 0);
}

void CallDialogs::AgentLoggedIn()
{
    if (!speech_) speech_ = std::make_unique<CConvertVoiceTextDlg>(panel_, frame_.window);
}

void CallDialogs::ShowGatewaySettings()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    gateway_->move(screen.center() - gateway_->rect().center());
    gateway_->show();
}
