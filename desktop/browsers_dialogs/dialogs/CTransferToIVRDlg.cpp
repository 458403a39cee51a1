/*
 * Builds the modal form from what the panel reports and passes the agent's choices back to the
 * same panel. The constructor asks for the lists once and lays the controls out from top to
 * bottom; OnOK copies their contents into strings, which TransferToIVR reads after exec() returns.
 * Both free functions end in ActionTransferToIVR, where the last argument separates a plain
 * transfer from a second verification.
 */
#include "desktop/browsers_dialogs/dialogs/CTransferToIVRDlg.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/browsers_dialogs/dialogs/IvrParams.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CTransferToIVRDlg";
constexpr int kTemplateWidth = 189, kTemplateHeight = 202;
constexpr int kEdge = 12, kLabelHeight = 18, kRow = 26;
constexpr int32_t kTrue = 1;
constexpr int16_t kTransfer = 0, kVerification = 1;

// The first name is preselected, so a list with entries always yields a choice; an empty list
// keeps index -1, which OnOK turns into an empty string.
QComboBox* choices(QWidget* parent, int id, const std::vector<std::string>& names, const QRect& where)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::number(id));
    box->setGeometry(where);
    for (const std::string& name : names) box->addItem(QString::fromStdString(name));
    if (box->count() > 0) box->setCurrentIndex(0);
    return box;
}

}  // namespace

CTransferToIVRDlg::CTransferToIVRDlg(IAgentPanel& panel, QWidget* parent) : CBkDialog(parent)
{
    SkinDialog(this, kTemplate);
    setModal(true);
    const int w = DluX(kTemplateWidth), h = DluY(kTemplateHeight);
    setFixedSize(w, h);
    const int inner = w - 2 * kEdge;
    const std::optional<std::string> params = panel.GetTransferToIVRParamsInfo();
    const IvrChoices offered = ParseIvrParams(params.value_or(std::string()));
    int y = 10;
    StaticText(this, "724", Text(kSection, "STATIC_IVR_TITLE"), QRect(kEdge, y, inner, 22), kTitlePixels);
    y += 30;
    StaticText(this, "996", Text(kSection, "STATIC_LANGUE"), QRect(kEdge, y, inner, kLabelHeight));
    languages_ = choices(this, 720, offered.languages, QRect(kEdge, y + kLabelHeight, inner, 24));
    // Each label and list block takes 18 + 26 + 6 = 50 pixels, which leaves 8 free below the 24
    // pixel list.
    y += kLabelHeight + kRow + 6;
    StaticText(this, "997", Text(kSection, "STATIC_BUSNISE_TYPE"), QRect(kEdge, y, inner, kLabelHeight));
    types_ = choices(this, 721, offered.business_types, QRect(kEdge, y + kLabelHeight, inner, 24));
    y += kLabelHeight + kRow + 6;
    StaticText(this, "999", Text(kSection, "STATIC_DEFINE_INFO"), QRect(kEdge, y, inner, 2 * kLabelHeight));
    y += 2 * kLabelHeight + 2;
    const int button_top = h - 12 - 28;
    refusal_ = StaticText(this, "refusal", Text(kSection, "STRING_NO_IVR_PARAMS"), QRect(kEdge, button_top - 40, inner, 36));
    refusal_->setVisible(!params.has_value());
    free_text_ = new QPlainTextEdit(this);
    free_text_->setObjectName("723");
    // The edit fills the space left above the button. It ends 8 pixels above it when there are
    // parameters, and 44 above it otherwise, just clear of the refusal text that starts at 40.
    free_text_->setGeometry(kEdge, y, inner, (params ? button_top - 8 : button_top - 44) - y);
    CXPButton* ok = TextButton(this, 725, Text(kSection, "BTN_SEND_IVR_UUIDATA"), QRect((w - 96) / 2, button_top, 96, 28));
    connect(ok, &QPushButton::clicked, this, &CTransferToIVRDlg::OnOK);
}

void CTransferToIVRDlg::OnOK()
{
    // The texts are copied before accept(), because the caller reads them only once the dialog has
    // closed.
    text_ = free_text_->toPlainText().toStdString();
    language_ = languages_->currentIndex() >= 0 ? languages_->currentText().toStdString() : std::string();
    business_type_ = types_->currentIndex() >= 0 ? types_->currentText().toStdString() : std::string();
    accept();
}

void CTransferToIVRDlg::keyPressEvent(QKeyEvent* event)
{
    // Swallowed here so that the base class cannot press a button or close the dialog on these
    // keys. A line break typed in the free text is handled by the edit itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) return;
    CBkDialog::keyPressEvent(event);
}

bool TransferToIVR(IAgentPanel& panel, bool with_dialog, QWidget* parent)
{
    if (!with_dialog) return panel.ActionTransferToIVR("", kTrue, "", "", kTransfer);
    CTransferToIVRDlg dialog(panel, parent);
    // The result is not examined: reject() does nothing in this class, so OnOK is the way out the
    // dialog offers.
    dialog.exec();
    return panel.ActionTransferToIVR(dialog.FreeText(), kTrue, dialog.Language(), dialog.BusinessType(), kTransfer);
}

bool SecondVerification(IAgentPanel& panel)
{
    return panel.ActionTransferToIVR("", kTrue, "", "", kVerification);
}
