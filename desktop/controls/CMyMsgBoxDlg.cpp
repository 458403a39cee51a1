/*
 * Builds the message box from a fixed layout in dialog units and runs it modally. The constructor
 * creates the controls, fills in the texts and ties the buttons to accept and reject; ShowMyMsgBox
 * picks the owner, and ShowOwnedMsgBox runs the box and turns its result into 1 or 2.
 */
#include "desktop/controls/CMyMsgBoxDlg.h"

#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

namespace {

// The box's layout in dialog units: (x, y, width, height).
constexpr int kBoxWidth = 187, kBoxHeight = 94;
constexpr QRect kOk(21, 75, 50, 14);
constexpr QRect kCancel(108, 75, 50, 14);
constexpr QRect kTitle(7, 7, 151, 13);
constexpr QRect kText(7, 28, 173, 38);
constexpr QRect kTextFrame(2, 23, 183, 47);
constexpr int kTitlePixels = 15;

// Position and size go through the same conversion, so the controls keep their places relative to
// the box, whose own size is converted likewise.
QRect in_pixels(const QRect& units)
{
    return QRect(DluX(units.x()), DluY(units.y()), DluX(units.width()), DluY(units.height()));
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CMyMsgBoxDlg::CMyMsgBoxDlg(const std::string& title, const std::string& text, int with_cancel, QWidget* parent)
    : CBkDialog(parent), ok_(new CXPButton(this)), cancel_(new CXPButton(this)), title_(new QLabel(this)),
      text_(new QLabel(this))
{
    setObjectName("239");
    setFixedSize(DluX(kBoxWidth), DluY(kBoxHeight));
    SetBitmap(ProgramBitmap(kBackground));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet("color: gray");
    frame->setGeometry(in_pixels(kTextFrame));

    title_->setObjectName("529");
    title_->setGeometry(in_pixels(kTitle));
    QFont bold(QStringList{"SimSun", "Noto Sans CJK SC"});
    bold.setPixelSize(kTitlePixels);
    bold.setBold(true);
    title_->setFont(bold);
    title_->setText(q(title));

    text_->setObjectName("528");
    text_->setGeometry(in_pixels(kText));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setText(q(text));

    ok_->setObjectName("1");
    ok_->setGeometry(in_pixels(kOk));
    // The default button is the one Enter presses in a dialog, which makes Enter answer like OK.
    ok_->setDefault(true);
    ok_->setText(q(GetDesktopString("PUBLIC", "IDOK")));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    cancel_->setObjectName("2");
    cancel_->setGeometry(in_pixels(kCancel));
    cancel_->setText(q(GetDesktopString("PUBLIC", "IDCANCEL")));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Without Cancel, OK moves to the middle: a box 300 wide and a button 80 wide give x = 110.
    // Cancel is hidden, not deleted, so CancelButton() still returns a valid button.
    if (with_cancel == 0) {
        ok_->move((width() - ok_->width()) / 2, ok_->y());
        cancel_->hide();
    }
    ok_->setFocus();
}

int ShowMyMsgBox(const std::string& title, const std::string& text, int with_cancel)
{
    // With no active window of this program the owner is null, and the box opens as a window of
    // its own.
    return ShowOwnedMsgBox(title, text, with_cancel, QApplication::activeWindow());
}

int ShowOwnedMsgBox(const std::string& title, const std::string& text, int with_cancel, QWidget* owner)
{
    // The box lives on the stack; exec() blocks until it is closed, so it is destroyed before the
    // caller goes on.
    CMyMsgBoxDlg box(title, text, with_cancel, owner);
    return box.exec() == QDialog::Accepted ? 1 : 2;
}
