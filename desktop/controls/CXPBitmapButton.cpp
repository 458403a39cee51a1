/*
 * Paints one of four images, picked from the button's state, over a flat background, then the
 * caption and the focus cue. The enter and leave events keep the hover flag, and CurrentImage
 * works the choice out anew at each paint, so a change of state needs only a repaint.
 */
#include "desktop/controls/CXPBitmapButton.h"

#include <QPainter>

namespace {

const QColor kDisabledCaption(0xA0, 0xA8, 0xB3);

}  // namespace

void DrawCentredImage(QPainter& painter, const QRect& area, const QImage& image)
{
    if (image.isNull()) return;
    const int x = (area.left() + area.left() + area.width()) / 2 - image.width() / 2;
    const int y = (area.top() + area.top() + area.height()) / 2 - image.height() / 2;
    painter.drawImage(x, y, image);
}

CXPBitmapButton::CXPBitmapButton(QWidget* parent) : SkinButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

void CXPBitmapButton::SetBitmaps(const QImage& normal, const QImage& hover, const QImage& pressed,
                                 const QImage& disabled)
{
    normal_ = normal;
    // Nulls are replaced here, so CurrentImage needs no fallback of its own.
    hover_ = hover.isNull() ? normal : hover;
    pressed_ = pressed.isNull() ? normal : pressed;
    disabled_ = disabled.isNull() ? normal : disabled;
    update();
}

const QImage& CXPBitmapButton::CurrentImage() const
{
    // Check mode is tested first: a disabled, hovered or held check button still shows just its
    // checked state.
    if (check_mode_) return checked_ ? pressed_ : normal_;
    if (!isEnabled()) return disabled_;
    if (isDown()) return pressed_;
    if (hovered_) return hover_;
    return normal_;
}

void CXPBitmapButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background_);
    DrawCentredImage(p, rect(), CurrentImage());
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? caption_ : kDisabledCaption);
        p.setFont(font());
        // The caption sinks one pixel with a held button, but not in check mode, where holding
        // leaves the image unchanged.
        const bool pressed = isDown() && !check_mode_;
        p.drawText(rect().translated(0, pressed ? 1 : 0), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    DrawFocusCue(p);
}

void CXPBitmapButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    SkinButton::enterEvent(event);
}

void CXPBitmapButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    SkinButton::leaveEvent(event);
}
