/*
 * Shows a server's message in a modal, read-only window and, for login notices, remembers which
 * one the agent no longer wants to see. ShowServerMessage runs the window and returns the tick.
 * ShowLoginNotice asks the policy first, then calls the given dialog, and touches the history only
 * after a tick.
 */
#include "desktop/browsers_dialogs/dialogs/CSvrmsgShowDlg.h"

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/browsers_dialogs/dialogs/ServerMessagePolicy.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/ConfigFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CSvrmsgShowDlg";
constexpr int kTemplateWidth = 211, kTemplateHeight = 162;
constexpr int kEdge = 12, kLabelWidth = 76;

}  // namespace

CSvrmsgShowDlg::CSvrmsgShowDlg(const std::string& sender, const std::string& message, bool with_check, QWidget* parent)
    : CBkDialog(parent)
{
    SkinDialog(this, kTemplate);
    setModal(true);
    const int w = DluX(kTemplateWidth), h = DluY(kTemplateHeight);
    setFixedSize(w, h);
    const int field_left = kEdge + kLabelWidth, field_width = w - field_left - kEdge;
    StaticText(this, "sender_label", Text(kSection, "STATIC_SENDER"), QRect(kEdge, 16, kLabelWidth, 20));
    sender_ = new QLineEdit(QString::fromStdString(sender), this);
    sender_->setObjectName("752");
    sender_->setReadOnly(true);
    sender_->setGeometry(field_left, 12, field_width, 26);
    StaticText(this, "message_label", Text(kSection, "STATIC_MESSAGE"), QRect(kEdge, 50, kLabelWidth, 20));
    const int button_top = h - 12 - 28;
    message_ = new QPlainTextEdit(QString::fromStdString(message), this);
    message_->setObjectName("753");
    message_->setReadOnly(true);
    // The message box takes the height left between the sender field and the check's row, which
    // stays reserved even when the check is hidden.
    message_->setGeometry(field_left, 46, field_width, button_top - 46 - 34);
    check_ = new QCheckBox(Text(kSection, "CHECK_NOT_AGAIN"), this);
    check_->setObjectName("736");
    check_->setGeometry(field_left, button_top - 28, field_width, 22);
    check_->setVisible(with_check);
    auto* ok = TextButton(this, 1, Text(kSection, "IDOK"), QRect((w - 88) / 2, button_top, 88, 28));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// isHidden() tells whether the check itself was hidden. isVisible() would be false for every
// caller after exec(), when the window has closed.
bool CSvrmsgShowDlg::Checked() const { return !check_->isHidden() && check_->isChecked(); }

bool ShowServerMessage(const std::string& sender, const std::string& text, bool with_check, QWidget* parent)
{
    CSvrmsgShowDlg dialog(sender, text, with_check, parent);
    dialog.exec();
    return dialog.Checked();
}

void ShowLoginNotice(CConfigFile& history, bool closing, int32_t id, const std::string& sender, const std::string& text,
                     const server_message_dialog& dialog)
{
    // The qualified name picks the policy function, which takes the stored flag and number and
    // this notice's id.
    if (!call_dialogs::ShowLoginNotice(closing, history.GetMessageShow(), history.GetMessageId(), id)) return;
    if (!dialog(sender, text, true)) return;
    // Both values are written together: ticking notice 12 stores number 12 and sets the show flag
    // to 0.
    history.SetMessageId(id);
    history.SetMessageShow(0);
}
