#include "desktop/shell/frame/CMyBkDialogBar.h"

#include <QPainter>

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
    // The picture is stretched along the bar: it is drawn for the template's width.
    if (!background_.isNull()) p.drawImage(rect(), background_);
}
