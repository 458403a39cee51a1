/*
 * Builds a modal account picker in dialog units: a title, a labelled combo box, a word-wrapped
 * note and the OK and Cancel buttons. The buttons just end the dialog with accept or reject, so a
 * caller runs it, looks at the result and then reads the choice through Account. Mouse presses and
 * moves go to the dragger first and then on to the base class.
 */
#include "desktop/browsers_dialogs/dialogs/CPrivilegeDlg.h"

#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QComboBox>
#include <QLabel>

using dialog_look::dlu;

namespace {

constexpr int kWidth = 188, kHeight = 94;

QString text(const char* key) { return QString::fromStdString(GetDesktopString(CPrivilegeDlg::kSection, key)); }

}  // namespace

CPrivilegeDlg::CPrivilegeDlg(const std::vector<std::string>& accounts, const std::string& selected, QWidget* parent)
    : CBkDialog(parent)
{
    setObjectName(QString::number(kTemplate));
    setModal(true);
    setFixedSize(dlu(0, 0, kWidth, kHeight).size());
    SetBitmap(ProgramBitmap(274));
    auto* title = new QLabel(text("STATIC_TITLE"), this);
    title->setObjectName("765");
    title->setGeometry(dlu(7, 6, 174, 11));
    dialog_look::title_look(title);
    auto* label = new QLabel(text("STATIC_USERNAME"), this);
    label->setObjectName("992");
    label->setGeometry(dlu(7, 24, 44, 10));
    dialog_look::label_look(label);
    accounts_ = new QComboBox(this);
    accounts_->setObjectName("763");
    accounts_->setGeometry(dlu(54, 22, 127, 14));
    for (const std::string& a : accounts) accounts_->addItem(QString::fromStdString(a));
    // findText gives -1 for an account not in the list, which falls back to the first entry. With
    // no accounts at all the combo box stays without a selection and Account returns an empty
    // string.
    const int at = accounts_->findText(QString::fromStdString(selected));
    accounts_->setCurrentIndex(at >= 0 ? at : 0);
    auto* note = new QLabel(text("STATIC_ELEVATION_NOTE"), this);
    note->setObjectName("993");
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(dlu(7, 40, 174, 30));
    dialog_look::label_look(note);
    auto* ok = new CXPButton(this);
    ok->setObjectName("1");
    ok->setText(QString::fromStdString(GetDesktopString("PUBLIC", "IDOK")));
    ok->setGeometry(dlu(70, 74, 52, 15));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new CXPButton(this);
    cancel->setObjectName("2");
    cancel->setText(QString::fromStdString(GetDesktopString("PUBLIC", "IDCANCEL")));
    // 129 + 52 = 181, the same right edge as the title's 7 + 174 and the combo box's 54 + 127,
    // which leaves a margin of 7 in the width of 188.
    cancel->setGeometry(dlu(129, 74, 52, 15));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the combo box as it stands, so it also returns a name after Cancel; the dialog's result
// tells whether it was confirmed.
std::string CPrivilegeDlg::Account() const { return accounts_->currentText().toStdString(); }

void CPrivilegeDlg::mousePressEvent(QMouseEvent* event)
{
    drag_.press(*this, *event);
    CBkDialog::mousePressEvent(event);
}

void CPrivilegeDlg::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(*this, *event);
    CBkDialog::mouseMoveEvent(event);
}
