/*
 * Paints a bar button in one of three layouts: the picture alone, the icon over a one-line
 * caption, or the caption alone when there is no image. ShownCaption decides what fits, and both
 * the painting and the tool tip rely on it, so setters that affect the fit refresh the tip as
 * well. The static functions measure captions without needing a button, to find one type size, and
 * for a row the slot widths, that suit a whole bar.
 */
#include "desktop/shell/frame/FrameButton.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int kRadius = 4;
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
    // text_ is the caption's colour; the caption itself is text().
    text_ = text;
    plate_ = plate;
    SetBkColor(plate);
}

void FrameButton::SetCaptionUnderIcon(bool on)
{
    caption_under_ = on;
    update_tip();
    update();
}

void FrameButton::SetCaptionPixels(int pixels, int margin)
{
    caption_pixels_ = pixels;
    caption_margin_ = margin;
    update_tip();
    update();
}

void FrameButton::SetCommandTip(const QString& tip)
{
    command_tip_ = tip;
    update_tip();
}

void FrameButton::resizeEvent(QResizeEvent* event)
{
    CXPBitmapButton::resizeEvent(event);
    // The width decides whether the caption is cut, and with it what the tip must say.
    update_tip();
}

void FrameButton::update_tip()
{
    const bool cut = caption_under_ && ShownCaption() != text();
    if (!cut || command_tip_.contains(text())) {
        setToolTip(command_tip_);
    } else {
        setToolTip(command_tip_.isEmpty() ? text() : text() + '\n' + command_tip_);
    }
}

QFont FrameButton::CaptionFont() const
{
    QFont f = font();
    f.setPixelSize(caption_pixels_);
    return f;
}

// One Han character in any caption raises the limit for all of them, because they share one size.
int FrameButton::SmallestReadablePixels(const QStringList& captions)
{
    for (const QString& c : captions)
        for (const QChar ch : c)
            if (ch.script() == QChar::Script_Han) return kSmallestHanPixels;
    return kSmallestLatinPixels;
}

int FrameButton::FittingCaptionPixels(const QStringList& captions, QFont font, int width)
{
    const int smallest = SmallestReadablePixels(captions);
    // The smallest size is returned without being measured: Latin captions are tried at 12, 11 and
    // 10 before falling to 9, captions with Han characters only at 12 before falling to 11.
    for (int px = kCaptionPixels; px > smallest; --px) {
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        bool fit = true;
        for (const QString& c : captions) fit = fit && metrics.horizontalAdvance(c) <= width;
        if (fit) return px;
    }
    return smallest;
}

FrameButton::SlotRow FrameButton::FitSlotRow(const std::vector<Slot>& places, QFont font, int room, int most)
{
    QStringList all;
    for (const Slot& s : places) all += s.captions;
    const int count = static_cast<int>(places.size());
    const int smallest = SmallestReadablePixels(all);
    SlotRow row;
    for (int px = kCaptionPixels; px >= smallest; --px) {
        font.setPixelSize(px);
        const QFontMetricsF metrics(font);  // fractions count: a caption a fraction too wide is cut
        row = SlotRow{px, {}};
        int total = 0;
        bool each_fits = true;
        for (const Slot& s : places) {
            int widest = s.least;
            for (const QString& c : s.captions) widest = std::max(widest, static_cast<int>(std::ceil(metrics.horizontalAdvance(c))));
            const int step = widest + 2 * kCaptionMargin + 1;
            // Checked apart from the total: a step cut to most could make the sum fit the room
            // while its caption is still too wide.
            each_fits = each_fits && step <= most;
            row.steps.push_back(std::min(most, step));
            total += row.steps.back();
        }
        if (each_fits && total <= room) {
            // Whole pixels only: with room 200, total 170 and four slots, each gets 7 more and 2
            // stay unused. An empty row never reaches the division.
            for (int& step : row.steps) step = std::min(most, step + (room - total) / count);
            return row;
        }
    }
    // Too narrow even at the smallest size: the widest slots are cut down to one width, the narrow ones
    // keep theirs, so that only the longest captions are cut.
    std::vector<int> sorted = row.steps;
    // The row holds the steps of the smallest size here. Sorting a copy finds the cap while the
    // row keeps its own order.
    std::sort(sorted.begin(), sorted.end());
    int cap = room / std::max(count, 1), left = room;
    for (int k = 0; k < count; ++k) {
        // Each slot below the even share gives its surplus to the wider ones. Steps 20, 30, 80, 90
        // in room 150: the cap goes 37, 43, 50, and the result is 20, 30, 50, 50.
        cap = left / (count - k);
        if (sorted[static_cast<size_t>(k)] > cap) break;
        left -= sorted[static_cast<size_t>(k)];
    }
    for (int& step : row.steps) step = std::min(step, cap);
    return row;
}

// The line under the icon, inside the button's sides.
QRect FrameButton::caption_area() const
{
    // At height 44 the line starts at 30 and is 13 high, leaving one pixel free at the bottom.
    return QRect(caption_margin_, height() - kCaptionHeight - 1, width() - 2 * caption_margin_, kCaptionHeight);
}

QString FrameButton::ShownCaption() const
{
    // Measured with the same font the painting uses, otherwise the cut and the drawn letters would
    // disagree.
    return QFontMetrics(CaptionFont()).elidedText(text(), Qt::ElideRight, caption_area().width());
}

QRect FrameButton::CaptionRect() const
{
    const QFontMetrics metrics(CaptionFont());
    const QRect area = caption_area();
    const QSize size(metrics.horizontalAdvance(ShownCaption()), metrics.height());
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, area);
}

void FrameButton::paintEvent(QPaintEvent*)
{
    const QImage& image = CurrentImage();
    QPainter p(this);
    if (!image.isNull() && !caption_under_) {
        // A small picture button says what it is in its tip: a caption over the picture only blurs it.
        p.fillRect(rect(), plate_);
        DrawCentredImage(p, rect(), image);
        DrawFocusCue(p);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // A fully transparent plate is not painted, so the bar behind shows through.
    if (plate_.alpha() > 0) p.fillRect(rect(), plate_);
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    // Pressed or checked takes precedence over hovering, so a checked button keeps its plate under
    // the mouse.
    if (isDown() || GetChecked()) {
        p.setBrush(kPressedPlate);
        p.drawRoundedRect(plate, kRadius, kRadius);
    } else if (Hovered() && isEnabled()) {
        // A light caption implies a dark bar. The default text colour has a lightness of about 35
        // and so gets the hover colour for light bars.
        p.setBrush(text_.lightness() > 128 ? kHoverOnDark : kHoverOnLight);
        p.drawRoundedRect(plate, kRadius, kRadius);
    }
    p.setFont(CaptionFont());
    p.setPen(isEnabled() ? text_ : kDisabledText);
    // Only a button held down moves its content by a pixel; a checked one stays in place.
    const int shift = isDown() ? 1 : 0;
    if (image.isNull()) {
        // Without an icon the whole button is free for the caption, which wraps instead of being
        // elided.
        p.drawText(rect().adjusted(1, 1 + shift, -1, -1 + shift), Qt::AlignCenter | Qt::TextWordWrap, text());
    } else {
        DrawCentredImage(p, QRect(0, shift, width(), height() - kCaptionHeight), image);
        p.drawText(CaptionRect().translated(0, shift), Qt::AlignCenter, ShownCaption());
    }
    DrawFocusCue(p);
}
