#include "desktop/browsers_dialogs/dialogs/CPhoneNumHistoryDlg.h"

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/browsers_dialogs/dialogs/PhoneNumHistory.h"
#include "desktop/controls/CShadeButtonST.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/ConfigFile.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CPhoneNumHistoryDlg";
constexpr int kShadeStyle = 2;
constexpr int kTemplateWidth = 147;

}  // namespace

CPhoneNumHistoryDlg::CPhoneNumHistoryDlg(CConfigFile& history, QLineEdit& number_edit, QWidget* parent)
    : CMyBkDialog(parent), history_(history), number_edit_(number_edit), row_width_(DluX(kTemplateWidth))
{
    SkinDialog(this, kTemplate);
    // The list drops down while the agent types: the keyboard stays with the number edit.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    number_edit_.installEventFilter(this);
    clear_ = make_button(kClearButton, Text(kSection, "BTN_PHONENUM_CLEAR"));
    connect(clear_, &QPushButton::clicked, this, &CPhoneNumHistoryDlg::OnClearAll);
    // Numbers stored before this start carry the mark from now on.
    history_.LoadPhoneNumHistory();
    MarkStored(history_.phoneNumHistory);
    history_.SavePhoneNumHistory();
    for (size_t row = 0; row < history_.phoneNumHistory.size(); ++row) {
        buttons_.push_back(make_button(kFirstNumber + static_cast<int>(row), QString()));
    }
    show_texts();
    lay_out(kExtra);
}

CMyShadeButtonST* CPhoneNumHistoryDlg::make_button(int id, const QString& text)
{
    auto* button = new CMyShadeButtonST(this, kShadeStyle);
    button->setObjectName(QString::number(id));
    button->setText(text);
    button->setStyleSheet("text-align: left; padding-left: 6px;");
    button->setFocusPolicy(Qt::NoFocus);
    button->show();
    if (id != kClearButton) connect(button, &QPushButton::clicked, this, [this, button] {
        OnNumberClicked(button->objectName().toInt());
    });
    return button;
}

// Rows from the top, the clear button after the numbers; the window keeps its left, top and width.
void CPhoneNumHistoryDlg::lay_out(int extra)
{
    for (size_t row = 0; row < buttons_.size(); ++row) {
        buttons_[row]->setObjectName(QString::number(kFirstNumber + static_cast<int>(row)));
        buttons_[row]->setGeometry(0, static_cast<int>(row) * kRowHeight, row_width_, kRowHeight);
    }
    const int rows = static_cast<int>(buttons_.size());
    clear_->setGeometry(0, rows * kRowHeight, row_width_, kRowHeight);
    setFixedSize(row_width_, (rows + 1) * kRowHeight + extra);
}

void CPhoneNumHistoryDlg::show_texts()
{
    for (size_t row = 0; row < buttons_.size() && row < history_.phoneNumHistory.size(); ++row) {
        buttons_[row]->setText(QString::fromStdString(history_.phoneNumHistory[row]));
    }
}

// The list belongs to its edit: it closes when the focus leaves the edit (a pop-up opening over the
// window leaves it as it is), and Escape there closes it before it reaches any command of the window.
bool CPhoneNumHistoryDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &number_edit_ || !isVisible()) return CMyBkDialog::eventFilter(watched, event);
    const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (escape && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // A window manager may hand the keys to the list itself as it shows: that is no leaving.
    const bool left = event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                      QApplication::activeWindow() != this;
    if (escape || left) hide();
    return escape;
}

void CPhoneNumHistoryDlg::AddNumber(const std::string& number)
{
    if (!call_dialogs::AddNumber(history_.phoneNumHistory, number)) return;
    if (buttons_.size() < history_.phoneNumHistory.size()) {
        buttons_.push_back(make_button(kFirstNumber + static_cast<int>(buttons_.size()), QString()));
        lay_out(0);
    }
    show_texts();
    history_.SavePhoneNumHistory();
}

void CPhoneNumHistoryDlg::OnNumberClicked(int id)
{
    const int row = id - kFirstNumber;
    if (row >= 0 && row < NumberCount()) {
        const std::string shown = buttons_[static_cast<size_t>(row)]->text().toStdString();
        if (!shown.empty()) number_edit_.setText(QString::fromStdString(BareNumber(shown)));
    }
    hide();
}

void CPhoneNumHistoryDlg::OnClearAll()
{
    for (CMyShadeButtonST* button : buttons_) delete button;
    buttons_.clear();
    history_.phoneNumHistory.clear();
    history_.SavePhoneNumHistory();
    lay_out(kExtra);
    hide();
}

void CPhoneNumHistoryDlg::OnRemoveNumber(int id)
{
    const int row = id - kFirstNumber;
    if (row < 0 || row >= NumberCount()) return;
    delete buttons_[static_cast<size_t>(row)];
    buttons_.erase(buttons_.begin() + row);
    history_.LoadPhoneNumHistory();
    if (row < static_cast<int>(history_.phoneNumHistory.size())) {
        history_.phoneNumHistory.erase(history_.phoneNumHistory.begin() + row);
    }
    history_.SavePhoneNumHistory();
    lay_out(kExtra);
}
