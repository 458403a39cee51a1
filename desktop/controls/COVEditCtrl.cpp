/*
 * Puts a hand-drawn border on a line edit whose own frame is switched off. Two one-pixel frames
 * are painted over the same outer pixels, so with opaque colours the second pair is the one seen.
 */
#include "desktop/controls/COVEditCtrl.h"

#include <QPainter>

namespace {

void frame_3d(QPainter& p, const QRect& r, const QColor& top_left, const QColor& bottom_right)
{
    // The top and left lines stop one pixel short, leaving the top-right and bottom-left corners
    // to the other colour: at width 10 the top line covers x 0 to 8.
    p.fillRect(r.left(), r.top(), r.width() - 1, 1, top_left);
    p.fillRect(r.left(), r.top(), 1, r.height() - 1, top_left);
    p.fillRect(r.right(), r.top(), 1, r.height(), bottom_right);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, bottom_right);
}

}  // namespace

COVEditCtrl::COVEditCtrl(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(2, 1, 2, 1);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    const QPalette& system = palette();
    colours_[0] = system.color(QPalette::Light);
    colours_[1] = system.color(QPalette::Button);
    colours_[2] = system.color(QPalette::Mid);
    colours_[3] = system.color(QPalette::Shadow);
}

void COVEditCtrl::SetColors(QColor c1, QColor c2, QColor c3, QColor c4)
{
    colours_[0] = c1;
    colours_[1] = c2;
    colours_[2] = c3;
    colours_[3] = c4;
    update();
}

void COVEditCtrl::paintEvent(QPaintEvent* event)
{
    // The base paints first; its white background would otherwise cover the frames.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    frame_3d(p, rect(), colours_[0], colours_[1]);
    frame_3d(p, rect(), colours_[2], colours_[3]);
}
