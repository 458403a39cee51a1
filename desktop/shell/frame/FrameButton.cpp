#include "desktop/shell/frame/FrameButton.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kRadius = 4;
constexpr int kCaptionPixels = 10, kSmallestCaptionPixels = 8;
constexpr int kCaptionHeight = 13;
const QColor kHoverOnDark(0xFF, 0xFF, 0xFF, 0x1A);
const QColor kHoverOnLight(0xEE, 0xF1, 0xF5);
const QColor kPressedPlate(0x1F, 0x6F, 0xEB);
const QColor kDisabledText(0xA0, 0xA8, 0xB3);

}  // namespace

FrameButton::FrameButton(QWidget* parent) : CXPBitmapButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void FrameButton::SetCaptionColors(QColor text, QColor plate)
{
    text_ = text;
    plate_ = plate;
    SetBkColor(plate);
}

void FrameButton::paintEvent(QPaintEvent*)
{
    const QImage& image = CurrentImage();
    QPainter p(this);
    if (!image.isNull() && !caption_under_) {
        // A small picture button says what it is in its tip: a caption over the picture only blurs it.
        p.fillRect(rect(), plate_);
        DrawCentredImage(p, rect(), image);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    if (plate_.alpha() > 0) p.fillRect(rect(), plate_);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    if (isDown() || GetChecked()) {
        p.setBrush(kPressedPlate);
        p.drawRoundedRect(plate, kRadius, kRadius);
    } else if (Hovered() && isEnabled()) {
        p.setBrush(text_.lightness() > 128 ? kHoverOnDark : kHoverOnLight);
        p.drawRoundedRect(plate, kRadius, kRadius);
    }
    // A caption wider than a closed-up slot gets a smaller type rather than losing its ends.
    QFont f = font();
    for (int px = kCaptionPixels; px >= kSmallestCaptionPixels; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(text()) <= width() - 2) break;
    }
    p.setFont(f);
    p.setPen(isEnabled() ? text_ : kDisabledText);
    const int shift = isDown() ? 1 : 0;
    if (image.isNull()) {
        p.drawText(rect().adjusted(1, 1 + shift, -1, -1 + shift), Qt::AlignCenter | Qt::TextWordWrap, text());
        return;
    }
    const QRect icon_area(0, shift, width(), height() - kCaptionHeight);
    DrawCentredImage(p, icon_area, image);
    p.drawText(QRect(0, height() - kCaptionHeight - 1 + shift, width(), kCaptionHeight), Qt::AlignCenter, text());
}
