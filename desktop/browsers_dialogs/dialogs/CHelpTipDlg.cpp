/*
 * Builds a fixed-size modal tip from a heading and a body text given once, at construction. Enter
 * and the close button end the dialog with different results, so code that runs it can tell them
 * apart. Mouse events go to the dragger first and then on to the base class.
 */
#include "desktop/browsers_dialogs/dialogs/CHelpTipDlg.h"

#include "desktop/browsers_dialogs/dialogs/dialog_look.h"
#include "desktop/controls/CShadeButtonST.h"
#include "desktop/controls/DesktopTexts.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

using dialog_look::dlu;

namespace {

constexpr int kWidth = 190, kHeight = 101;
const QColor kFrameColour(0xD0, 0xD7, 0xDE);

}  // namespace

CHelpTipDlg::CHelpTipDlg(const std::string& heading, const std::string& body, QWidget* parent) : CBkDialog(parent)
{
    setObjectName(QString::number(kTemplate));
    setModal(true);
    setFixedSize(dlu(0, 0, kWidth, kHeight).size());
    SetBitmap(ProgramBitmap(274));
    SetBorderColor(dialog_look::kBorderColour);
    heading_ = new QLabel(QString::fromStdString(heading), this);
    heading_->setObjectName("587");
    heading_->setGeometry(dlu(7, 6, 153, 11));
    dialog_look::title_look(heading_);
    close_ = new CShadeButtonST(this);
    close_->setObjectName("590");
    close_->setText("X");
    close_->setGeometry(dlu(168, 3, 17, 16));
    // The X ends the dialog as rejected, while Enter accepts it in keyPressEvent.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    QPalette grey = frame->palette();
    // A plain QFrame box is drawn in the palette's WindowText colour, so this sets the colour of
    // the line.
    grey.setColor(QPalette::WindowText, kFrameColour);
    frame->setPalette(grey);
    frame->setGeometry(dlu(3, 24, 184, 73));
    body_ = new QLabel(QString::fromStdString(body), this);
    body_->setObjectName("589");
    body_->setGeometry(dlu(7, 30, 177, 63));
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dialog_look::label_look(body_);
}

void CHelpTipDlg::keyPressEvent(QKeyEvent* event)
{
    // No key is passed on to the base class; QDialog would otherwise close the tip on Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) accept();
    // Escape does nothing.
}

void CHelpTipDlg::mousePressEvent(QMouseEvent* event)
{
    // The press gives the dragger its starting point for the moves that follow in mouseMoveEvent.
    drag_.press(*this, *event);
    CBkDialog::mousePressEvent(event);
}

void CHelpTipDlg::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(*this, *event);
    CBkDialog::mouseMoveEvent(event);
}
