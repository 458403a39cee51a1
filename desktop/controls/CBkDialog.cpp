#include "desktop/controls/CBkDialog.h"

#include <QPainter>

CBkDialog::CBkDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The background is painted only by paintEvent, never erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBkDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TileBitmap(painter, rect());
    DrawFrame(painter);
}

// The outermost pixel ring of the window.
void CBkDialog::DrawFrame(QPainter& painter) const
{
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, 1, border_);
    painter.fillRect(0, 0, 1, h, border_);
    painter.fillRect(0, h - 1, w, 1, border_);
    painter.fillRect(w - 1, 0, 1, h, border_);
}
