/*
 * Turns mouse and key input into a position within the range and draws a thumb at the matching
 * height of the channel. PosFromPoint maps a y to a position and ThumbRect maps the position back
 * to a place; both measure along channel_, which SetSliderRect derives from the widget's size.
 * Presses, drags and keys all end in set_moved, which limits the position, notifies the parent and
 * repaints, whereas SetPos only stores the value.
 */
#include "desktop/controls/XBitmapSlider.h"

#include "platform/qt/window_message.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kThumbHigh = 18, kEndThumbHigh = 17, kSnap = 8, kHandMargin = 5;

QRect ltrb(int l, int t, int r, int b)
{
    // r and b lie just outside the rectangle, while QRect's corner points lie inside it.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

}  // namespace

XBitmapSlider::XBitmapSlider(QWidget* parent) : QWidget(parent)
{
    setGeometry(0, 0, 9, 30);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void XBitmapSlider::LoadBitmaps(const QImage& thumb, const QImage& channel, const QImage& filled, const QImage& background)
{
    thumb_ = thumb, channel_image_ = channel, filled_ = filled, background_ = background;
    loaded_ = true;
}

void XBitmapSlider::SwapChannelBitmaps()
{
    if (loaded_) std::swap(channel_image_, filled_);
}

void XBitmapSlider::SetSliderRect(const QRect& rect)
{
    setGeometry(rect);
    channel_ = ltrb(8, 3, 12, rect.height() - 3);
}

QRect XBitmapSlider::ThumbRect() const
{
    const int top_edge = channel_.top(), bottom = channel_.bottom() + 1;
    const int h = bottom - top_edge;
    // The test avoids dividing by zero on an empty range. In a widget 100 high the channel runs
    // from 3 to 97, so position 50 of 0 to 100 gives 94 * 50 / 100 + 3 = 50.
    const int top = max_ == min_ ? top_edge : h * pos_ / (max_ - min_) + top_edge;
    const int l = channel_.left() - 6, r = channel_.right() + 1 + 7;
    // Near the end the thumb stops at the channel's bottom instead of running past it, one pixel
    // shorter than elsewhere.
    if (top + kThumbHigh > bottom) return ltrb(l, bottom - kEndThumbHigh, r, bottom);
    return ltrb(l, top, r, top + kThumbHigh);
}

int XBitmapSlider::PosFromPoint(int y) const
{
    const int h = channel_.height();
    int d = y - channel_.top();
    // The last pixels at either end snap to it, so the extremes are easy to reach. With h = 94 and
    // the channel starting at 3, y = 90 gives d = 87; 87 + 8 passes 94, so the position is the
    // full range.
    if (d + kSnap > h) d = h;
    else if (d < kSnap) d = 0;
    return h == 0 ? 0 : (max_ - min_) * d / h;
}

void XBitmapSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect thumb = ThumbRect();
    const QRect above = ltrb(channel_.left(), channel_.top(), channel_.right() + 1, thumb.top());
    if (loaded_) {
        // Only the picture's top left 2 x 2 pixels are used, stretched over the whole widget.
        if (!background_.isNull()) p.drawImage(rect(), background_, QRect(0, 0, 2, 2));
        p.drawImage(channel_, channel_image_);
        p.drawImage(thumb.topLeft(), thumb_, QRect(QPoint(0, 0), thumb.size()));
        if (!above.isEmpty()) p.drawImage(above, filled_);
        return;
    }
    p.fillRect(rect(), background_colour_);
    p.fillRect(channel_, channel_colour_);
    if (!above.isEmpty()) p.fillRect(above, filled_colour_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xBE, 0xBE, 0xBE));
    p.setBrush(thumb_colour_);
    p.drawEllipse(thumb);
}

void XBitmapSlider::moved_to(int y) { set_moved(PosFromPoint(y)); }

void XBitmapSlider::set_moved(int position)
{
    pos_ = std::min(std::max(position, min_), max_);
    platform::post_message(parentWidget(), kPositionChanged);
    update();
}

void XBitmapSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // A press outside the channel still starts a drag, but leaves the position alone until the
    // mouse moves.
    if (channel_.contains(event->position().toPoint())) moved_to(event->position().toPoint().y());
}

void XBitmapSlider::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const bool near = channel_.adjusted(-kHandMargin, -kHandMargin, kHandMargin, kHandMargin).contains(at);
    setCursor(near ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!near) {
        // Straying beyond the margin ends the drag even with the button held; coming back does not
        // resume it without a new press.
        dragging_ = false;
        return;
    }
    if (dragging_) moved_to(at.y());
}

void XBitmapSlider::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    update();
}

// Up moves the thumb up (towards the minimum, the top), Down down, as a vertical slider does.
void XBitmapSlider::keyPressEvent(QKeyEvent* event)
{
    // A range of 100 moves by 5; a range under 20 would divide to 0, so the step is at least 1.
    const int step = std::max(1, (max_ - min_) / kKeySteps);
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) set_moved(pos_ - step);
    else if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) set_moved(pos_ + step);
    else QWidget::keyPressEvent(event);
}
