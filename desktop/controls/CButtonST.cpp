/*
 * Draws an icon button whose look follows the pointer. Enter and leave events set one hover flag
 * and ask for a repaint; paintEvent then picks the matching background, border, image and caption
 * colour and draws the focus cue last.
 */
#include "desktop/controls/CButtonST.h"

#include <QPainter>

namespace {

constexpr int kGap = 4;  // between the image and the caption

}  // namespace

CButtonST::CButtonST(QWidget* parent) : SkinButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // Taken once at construction; a later palette change does not reach these colours.
    const QPalette& pal = palette();
    colours_[kBackIn] = colours_[kBackOut] = pal.color(QPalette::Button);
    colours_[kForeIn] = colours_[kForeOut] = pal.color(QPalette::ButtonText);
}

void CButtonST::SetIcon(const QImage& in, const QImage& out)
{
    in_ = in;
    out_ = out.isNull() ? in : out;
    update();
}

void CButtonST::SetColor(ColorIndex which, QColor colour)
{
    colours_[which] = colour;
    update();
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    SkinButton::enterEvent(event);
}

void CButtonST::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    SkinButton::leaveEvent(event);
}

void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colours_[hovered_ ? kBackIn : kBackOut]);
    if (!flat_ || (border_ && hovered_)) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QImage& image = hovered_ ? in_ : out_;
    const QString caption = text();
    const int text_width = caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(caption);
    // Image, gap and caption are centred as one block: a 16-pixel image and a 40-pixel caption
    // make 60, so in a button 100 wide the image starts at 20 and the caption at 40. The gap
    // counts only when both are there.
    const int total = image.width() + (text_width > 0 && !image.isNull() ? kGap : 0) + text_width;
    int x = (width() - total) / 2;
    if (!image.isNull()) {
        p.drawImage(x, (height() - image.height()) / 2, image);
        x += image.width() + kGap;
    }
    if (text_width > 0) {
        p.setPen(isEnabled() ? colours_[hovered_ ? kForeIn : kForeOut] : palette().color(QPalette::Disabled, QPalette::ButtonText));
        p.drawText(QRect(x, 0, text_width, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, caption);
    }
    DrawFocusCue(p);
}
