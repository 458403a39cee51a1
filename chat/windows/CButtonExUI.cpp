/*
 * Paints in two passes: the style draws an empty button with its hover or pressed look, then the
 * pixmap goes on top at IconRect, which depends on isDown().
 */
#include "chat/windows/CButtonExUI.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace parlone {

CButtonExUI::CButtonExUI(QWidget* parent) : QToolButton(parent)
{
    setFixedSize(22, 20);
    setAutoRaise(true);
}

void CButtonExUI::SetIconImage(const QIcon& icon)
{
    icon_ = icon;
    update();
}

QRect CButtonExUI::IconRect() const
{
    QRect box = rect().adjusted(1, 0, -1, 0);
    if (isDown())
        box.translate(1, 1);
    return box;
}

void CButtonExUI::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Icon and text are cleared so the style draws the background alone and nothing shows twice
    // beneath the pixmap.
    option.icon = QIcon();
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    if (icon_.isNull())
        return;
    const QPixmap pixmap = icon_.pixmap(IconRect().size());
    if (pixmap.isNull()) {
        icon_ = QIcon();  // not tried again
        return;
    }
    painter.drawPixmap(IconRect(), pixmap);
}

}  // namespace parlone
