#include "desktop/shell/frame/FrameButton.h"

#include <QPainter>

namespace {

constexpr int kRadius = 4;
const QColor kHoverPlate(0xFF, 0xFF, 0xFF, 0x1A);
const QColor kPressedPlate(0x1F, 0x6F, 0xEB);
const QColor kDisabledText(0xA0, 0xA8, 0xB3);

}  // namespace

FrameButton::FrameButton(QWidget* parent) : CXPBitmapButton(parent) {}

void FrameButton::SetCaptionColors(QColor text, QColor plate)
{
    text_ = text;
    plate_ = plate;
    SetBkColor(plate);
}

void FrameButton::paintEvent(QPaintEvent* event)
{
    if (!CurrentImage().isNull()) {
        CXPBitmapButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), plate_);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown() || GetChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPressedPlate);
        p.drawRoundedRect(plate, kRadius, kRadius);
    } else if (Hovered() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(plate_.lightness() < 128 ? kHoverPlate : QColor(0xEE, 0xF1, 0xF5));
        p.drawRoundedRect(plate, kRadius, kRadius);
    }
    p.setPen(isEnabled() ? text_ : kDisabledText);
    p.setFont(font());
    p.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextWordWrap, text());
}
