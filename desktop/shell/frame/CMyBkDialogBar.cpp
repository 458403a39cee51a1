/*
 * Paints a fixed-height bar: the colour goes down first, so it shows through transparent parts of
 * the tiled image and stands alone without one.
 */
#include "desktop/shell/frame/CMyBkDialogBar.h"

#include <QPainter>
#include <QPixmap>

CMyBkDialogBar::CMyBkDialogBar(int id, QColor colour, int height, QWidget* parent) : QWidget(parent), colour_(colour)
{
    setObjectName(QString::number(id));
    setFixedHeight(height);
    setAutoFillBackground(false);
}

void CMyBkDialogBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colour_);
    if (!background_.isNull()) p.drawTiledPixmap(rect(), QPixmap::fromImage(background_));
}
