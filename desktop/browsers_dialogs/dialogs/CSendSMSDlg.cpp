/*
 * Takes phone numbers and a text, checks them, hands them to the agent panel and waits for the
 * outcome. OnSend reports a failed check in a message box and leaves the form as it was; an
 * accepted request disables the send button and starts the wait. OnSendResult or the end of the
 * wait enables the button again and reports. Cancel just hides the window, so a wait under way
 * goes on.
 */
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/SmsRequest.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CSendSMSDlg";
constexpr int kTemplateWidth = 180, kTemplateHeight = 282;
constexpr int kEdge = 12;

}  // namespace

CSendSMSDlg::CSendSMSDlg(IAgentPanel& panel, message_box box, QWidget* parent)
    : CBkDialog(parent), panel_(panel), box_(std::move(box))
{
    SkinDialog(this, kTemplate);
    const int w = DluX(kTemplateWidth), h = DluY(kTemplateHeight);
    setFixedSize(w, h);
    const int inner = w - 2 * kEdge;
    StaticText(this, "696", Text(kSection, "STATIC_SMS_TITLE"), QRect(kEdge, 10, inner, 22), kTitlePixels);
    StaticText(this, "994", Text(kSection, "STATIC_PHONENUMBERS"), QRect(kEdge, 40, inner, 34));
    numbers_ = new QLineEdit(this);
    numbers_->setObjectName("514");
    numbers_->setGeometry(kEdge, 76, inner, 26);
    StaticText(this, "995", Text(kSection, "STATIC_TEXTCONTENT"), QRect(kEdge, 110, inner, 34));
    const int button_top = h - 12 - 28;
    message_ = new QPlainTextEdit(this);
    message_->setObjectName("478");
    // The text box takes the height that is left, ending 10 pixels above the buttons.
    message_->setGeometry(kEdge, 146, inner, button_top - 146 - 10);
    // Two buttons and a gap of 12 fill the inner width: 300 would give 144 + 12 + 144.
    const int bw = (inner - 12) / 2;
    send_ = TextButton(this, 538, Text(kSection, "BTN_SEND"), QRect(kEdge, button_top, bw, 28));
    auto* cancel = TextButton(this, 537, Text(kSection, "BTN_CANCEL"), QRect(kEdge + bw + 12, button_top, bw, 28));
    connect(send_, &QPushButton::clicked, this, &CSendSMSDlg::OnSend);
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
    result_wait_.setSingleShot(true);
    SetResultWait(kResultWait);
    connect(&result_wait_, &QTimer::timeout, this, [this] {
        send_->setEnabled(true);
        tell("STRING_TIPS", BoxText("STRING_SEND_MSG_NO_ANSWER"));
    });
}

void CSendSMSDlg::tell(const char* title, const std::string& text) { box_(BoxText(title), text, 0); }

void CSendSMSDlg::OnSend()
{
    const SmsRequest request = CheckSms(numbers_->text().toStdString(), message_->toPlainText().toStdString());
    switch (request.check) {
    case SmsCheck::empty: return tell("STRING_TIPS", BoxText("STRING_MSG_EMPTY"));
    case SmsCheck::number_error: return tell("STRING_ERROR", BoxText("STRING_NUMBER_ERROR"));
    case SmsCheck::too_long: return tell("STRING_ERROR", BoxText("STRING_MSG_TOO_LONG"));
    case SmsCheck::ok: break;
    }
    // The numbers go out as CheckSms returned them, the message as typed. A refusal returns before
    // the wait starts, so the button stays enabled for another try.
    if (!panel_.ActionSendSMS(request.numbers, message_->toPlainText().toStdString())) {
        return tell("STRING_ERROR", BoxText("STRING_SMS_NOT_SERVED"));
    }
    send_->setEnabled(false);
    result_wait_.start();
}

// Stopping the timer before the box opens keeps the no-answer message from appearing while the box
// is up. A result that comes after the wait has run out is still reported.
void CSendSMSDlg::OnSendResult(bool ok)
{
    result_wait_.stop();
    tell("STRING_TIPS", BoxText(ok ? "STRING_SEND_MSG_SUCC" : "STRING_SEND_MSG_FAIL"));
    send_->setEnabled(true);
}

// Touches neither the wait nor the button, so it may come before or after OnSendResult. The time
// format ends in a space that separates it from the text, as in "14:05:09 ".
void CSendSMSDlg::OnFailedNumbers(const std::string& numbers)
{
    const std::string time = QDateTime::currentDateTime().toString("HH:mm:ss ").toStdString();
    tell("STRING_TIPS", time + BoxText("STRING_SEND_MSG_FAIL") + "\n" + BoxText("STRING_FAIL_NUMBER") + ":" + numbers);
}
