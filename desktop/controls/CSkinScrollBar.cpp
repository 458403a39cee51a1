/*
 * Draws a scroll bar from a skin image and turns mouse input into scrolled signals. A line or page
 * press emits at once and then repeats by timer, while a drag emits each new position. Apart from
 * the drag position, the control does not move itself: the owner answers the signals and supplies
 * new values through SetScrollInfo. Painting and hit testing share one geometry, part_rect, and
 * differ in the extra thumb length they pass to it.
 */
#include "desktop/controls/CSkinScrollBar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The smallest thumb, 6 pixels, is exactly its two fixed ends of 3.
constexpr int kDrawnExtra = 60, kMouseExtra = 50, kMinThumb = 6, kThumbEnds = 3;
constexpr int kNormal = 0, kHover = 1, kPressed = 2;

}  // namespace

CSkinScrollBar::CSkinScrollBar(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation)
{
    setMouseTracking(true);
    first_timer_.setSingleShot(true);
    first_timer_.setInterval(kFirstRepeatMs);
    repeat_timer_.setInterval(kRepeatMs);
    // The first timeout starts the steady repeat and also emits at once, so there is no second
    // wait before the first repeated step.
    connect(&first_timer_, &QTimer::timeout, this, [this] {
        repeat_timer_.start();
        on_repeat();
    });
    connect(&repeat_timer_, &QTimer::timeout, this, &CSkinScrollBar::on_repeat);
}

void CSkinScrollBar::SetRepeatTimes(int first_ms, int repeat_ms)
{
    first_timer_.setInterval(first_ms);
    repeat_timer_.setInterval(repeat_ms);
}

void CSkinScrollBar::SetBitmap(const QImage& skin)
{
    skin_ = skin;
    // The skin is nine square cells wide, and one cell sets both the bar's thickness and the
    // arrows' length: a skin 153 wide gives 17.
    s_ = skin.width() / 9;
    if (orientation_ == Qt::Vertical) resize(s_, height());
    else resize(width(), s_);
    update();
}

void CSkinScrollBar::SetScrollInfo(const ScrollInfo& info, bool redraw)
{
    // The drag position survives new values from the owner, who may answer a scrolled signal in
    // the middle of a drag; -1 means no drag.
    const int track = info_.track_pos;
    info_ = info;
    info_.track_pos = track;
    if (redraw) update();
}

int CSkinScrollBar::length() const
{
    return orientation_ == Qt::Vertical ? height() : width();
}

int CSkinScrollBar::along(QPoint p) const
{
    return orientation_ == Qt::Vertical ? p.y() : p.x();
}

// The thumb takes the page's share of the track plus the extra, held between 6 and the track
// length. With a track of 200, values 0 to 99 and a page of 20, that is 20 * 200 / 100 = 40, and
// 100 with the 60 extra used for drawing.
int CSkinScrollBar::thumb_length(int extra, bool empty_when_no_range) const
{
    const int track = std::max(0, length() - 2 * s_);
    const unsigned range = static_cast<unsigned>(info_.max - info_.min + 1);
    if (track < kMinThumb) return 0;
    // Here the page covers the whole range and nothing can scroll, so the drawn thumb vanishes.
    if (empty_when_no_range && info_.max - info_.min - info_.page + 1 == 0) return 0;
    const int th = range == 0 ? extra : static_cast<int>(static_cast<unsigned>(info_.page) * static_cast<unsigned>(track) / range) + extra;
    // The extra length never runs the thumb over the last arrow, as it would for a list that all fits.
    return std::min(std::max(th, kMinThumb), track);
}

// The five parts lie end to end and share their edges. For a bar of 234 with cells of 17, the
// values above and position 40, the span is 80 and the offset (200 - 100) * 40 / 80 = 50, so the
// drawn thumb runs from 67 to 167.
QRect CSkinScrollBar::part_rect(int part, int extra) const
{
    const int L = length();
    const int track = std::max(0, L - 2 * s_);
    // With no room for a track, the two arrows split the length in halves.
    const int a = track == 0 ? L / 2 : s_;
    const int th = thumb_length(extra, extra == kDrawnExtra);
    const int span = info_.max - info_.min - info_.page + 1;
    const int p = info_.track_pos != -1 ? info_.track_pos : info_.pos;
    // A span of 0 would divide by zero; the thumb is centred instead.
    const int off = span == 0 ? (track - th) / 2 : (track - th) * p / span;
    int u0 = 0, u1 = 0;
    switch (part) {
    case kLineUp: u0 = 0, u1 = a; break;
    case kPageUp: u0 = a, u1 = a + off; break;
    case kThumbTrack: u0 = a + off, u1 = a + off + th; break;
    case kPageDown: u0 = a + off + th, u1 = L - a; break;
    case kLineDown: u0 = L - a, u1 = L; break;
    default: return {};
    }
    return orientation_ == Qt::Vertical ? QRect(0, u0, s_, u1 - u0) : QRect(u0, 0, u1 - u0, s_);
}

QRect CSkinScrollBar::PartRect(int part) const
{
    return part_rect(part, kDrawnExtra);
}

int CSkinScrollBar::HitTest(QPoint point) const
{
    const int u = along(point);
    // Only the direction along the bar is tested, and a point past the far end counts as the last
    // arrow.
    if (u < 0) return kOutside;
    const int track = std::max(0, length() - 2 * s_);
    const int a = track == 0 ? length() / 2 : s_;
    if (u < a) return kLineUp;
    const QRect thumb = part_rect(kThumbTrack, kMouseExtra);
    const int t0 = orientation_ == Qt::Vertical ? thumb.top() : thumb.left();
    const int t1 = t0 + (orientation_ == Qt::Vertical ? thumb.height() : thumb.width());
    if (u < t0) return kPageUp;
    if (u < t1) return kThumbTrack;
    if (u < length() - a) return kPageDown;
    return kLineDown;
}

int CSkinScrollBar::column(int part) const
{
    // Vertical bars use the skin's columns 0 to 3, horizontal ones 4 to 7; both page areas share
    // the fourth of their group.
    const int base = orientation_ == Qt::Vertical ? 0 : 4;
    switch (part) {
    case kLineUp: return base;
    case kLineDown: return base + 1;
    case kThumbTrack: return base + 2;
    default: return base + 3;
    }
}

QRect CSkinScrollBar::cell(int col, int row) const
{
    return QRect(col * s_, row * s_, s_, s_);
}

void CSkinScrollBar::draw_part(QPainter& p, int part, int row)
{
    const QRect r = PartRect(part);
    if (r.isEmpty()) return;
    const QRect c = cell(column(part), row);
    if (part == kLineUp || part == kLineDown) {
        p.drawImage(r, skin_, c);
    } else if (part == kThumbTrack) {
        // Both ends copied, the middle tiled.
        const bool v = orientation_ == Qt::Vertical;
        const int e = kThumbEnds;
        const QRect head = v ? QRect(r.left(), r.top(), s_, e) : QRect(r.left(), r.top(), e, s_);
        const QRect tail = v ? QRect(r.left(), r.bottom() - e + 1, s_, e) : QRect(r.right() - e + 1, r.top(), e, s_);
        p.drawImage(head, skin_, v ? QRect(c.left(), c.top(), s_, e) : QRect(c.left(), c.top(), e, s_));
        p.drawImage(tail, skin_, v ? QRect(c.left(), c.bottom() - e + 1, s_, e) : QRect(c.right() - e + 1, c.top(), e, s_));
        const QRect middle = v ? r.adjusted(0, e, 0, -e) : r.adjusted(e, 0, -e, 0);
        const QRect cell_middle = v ? c.adjusted(0, e, 0, -e) : c.adjusted(e, 0, -e, 0);
        // A thumb of the smallest length has no middle left to tile.
        if (!middle.isEmpty() && !cell_middle.isEmpty())
            p.drawTiledPixmap(middle, QPixmap::fromImage(skin_.copy(cell_middle)));
    } else {
        p.drawTiledPixmap(r, QPixmap::fromImage(skin_.copy(c)));
    }
}

void CSkinScrollBar::paintEvent(QPaintEvent*)
{
    // A skin less than nine pixels wide gives a cell size of 0, and there is nothing to draw.
    if (skin_.isNull() || s_ == 0) return;
    QPainter p(this);
    for (int part : {kPageUp, kPageDown}) draw_part(p, part, kNormal);
    for (int part : {kLineUp, kLineDown, kThumbTrack}) {
        // A held arrow drops its pressed look while the pointer is off it and regains it on
        // return; a dragged thumb stays pressed wherever the pointer goes.
        const int row = part == pressed_ && !outside_ ? kPressed : part == hot_ ? kHover : kNormal;
        draw_part(p, part, dragging_ && part == kThumbTrack ? kPressed : row);
    }
}

void CSkinScrollBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const int part = HitTest(event->position().toPoint());
    if (part == kThumbTrack) {
        dragging_ = true;
        // Moves are measured from this point and the position held at the press, not from the
        // previous move, so rounding errors do not add up.
        press_along_ = along(event->position().toPoint());
        pos_at_press_ = info_.pos;
        info_.track_pos = info_.pos;
        update();
        return;
    }
    if (part == kOutside) return;
    pressed_ = part;
    outside_ = false;
    emit scrolled(part, 0);
    first_timer_.start();
    update();
}

void CSkinScrollBar::on_repeat()
{
    first_timer_.stop();
    if (pressed_ == kOutside) {
        repeat_timer_.stop();
        return;
    }
    // The timer keeps running while the pointer is off the pressed part, so the steps resume when
    // it comes back.
    if (outside_) return;
    if ((pressed_ == kLineUp && info_.pos == info_.min) || (pressed_ == kLineDown && info_.pos == info_.max)) {
        repeat_timer_.stop();
        return;
    }
    // Paging ends once the thumb has arrived under the pointer; otherwise it would run on past it.
    if ((pressed_ == kPageUp || pressed_ == kPageDown) &&
        PartRect(kThumbTrack).contains(mapFromGlobal(QCursor::pos()))) {
        repeat_timer_.stop();
        return;
    }
    emit scrolled(pressed_, 0);
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        const int track = length() - 2 * s_;
        const int th = thumb_length(0, false);
        const int span = info_.max - info_.min - info_.page + 1;
        const int d = along(at) - press_along_;
        // Pixels become positions by the free track, with the thumb's plain length: track 200,
        // thumb 40 and span 80 turn a 20-pixel drag into 80 * 20 / 160 = 10 positions. A thumb
        // that fills the track would divide by zero, so the position stays.
        int pos = track == th ? pos_at_press_ : pos_at_press_ + span * d / (track - th);
        pos = std::min(std::max(pos, info_.min), span);
        // Several pixels may map to one position; the owner hears of real changes alone.
        if (pos != info_.track_pos) {
            info_.track_pos = pos;
            update();
            emit scrolled(kThumbTrack, pos);
        }
        return;
    }
    // While a part is held the hover state is left as it was, so no other part lights up.
    if (pressed_ != kOutside) {
        outside_ = !part_rect(pressed_, kMouseExtra).contains(at);
        update();
        return;
    }
    const int part = HitTest(at);
    if (part != hot_) {
        hot_ = part;
        update();
    }
}

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (dragging_) {
        dragging_ = false;
        // The signal goes out before the drag position is cleared. The thumb then follows
        // info_.pos again, so an owner that stores the new position in its handler keeps the thumb
        // where it was dropped.
        emit scrolled(kThumbPosition, info_.track_pos);
        info_.track_pos = -1;
        update();
        return;
    }
    // The release may come before the first delay has passed or during the repeats, so both timers
    // are stopped.
    first_timer_.stop();
    repeat_timer_.stop();
    pressed_ = kOutside;
    update();
}

void CSkinScrollBar::leaveEvent(QEvent*)
{
    hot_ = kOutside;
    update();
}
