/*
 * Turns a click in the grid into a result and a close: the lambda stores the face first, then
 * close() leads to closeEvent, whose signal lets the owner read it.
 */
#include "chat/windows/CFaceSelDlg.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace parlone {

CFaceSelDlg::CFaceSelDlg(const FaceList* faces, QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), grid_(new CFaceCtrl(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FaceSelDlg"));
    setStyleSheet(QStringLiteral("#FaceSelDlg { background: #E9F6FE; border: 1px solid #4879B8; }"));
    setFixedSize(432, 236);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    grid_->setObjectName(QStringLiteral("FaceCtrl1"));
    layout->addWidget(grid_);
    // The cells fill the inside exactly: 15 * 28 = 420 is 432 less both margins, and 8 * 28 = 224
    // is 236 less both.
    grid_->SetGrid(8, 15, QSize(28, 28), QSize(84, 84));
    grid_->SetFaceList(faces);
    connect(grid_, &CFaceCtrl::clicked, this, [this](int cell) {
        if (const FaceItem* face = grid_->FaceAt(cell)) {
            pickedId_ = face->id;
            pickedIndex_ = face->index;
            pickedFile_ = face->file;
        }
        close();
    });
}

void CFaceSelDlg::closeEvent(QCloseEvent* event)
{
    // Sent before the close completes, while the picked values can still be read; WA_DeleteOnClose
    // deletes the dialog afterwards.
    emit closed();
    QWidget::closeEvent(event);
}

void CFaceSelDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;  // swallowed: only a pick or a click outside closes it
    QWidget::keyPressEvent(event);
}

}  // namespace parlone
