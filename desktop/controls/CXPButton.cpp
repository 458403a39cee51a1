/*
 * Paints a text button in layers, each over the last: outline, gradient face, state frame,
 * caption, focus cue. paintEvent works out the inner rectangle and the state once and hands them
 * to the two virtual drawing steps, which a subclass can replace singly. The hover flag, kept by
 * the enter and leave events, affects both the face colours and the choice of frame. The window
 * mask follows the size, so it is rebuilt on each resize rather than at each paint.
 */
#include "desktop/controls/CXPButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace {

constexpr int kSteps = 64;

struct frame_pens {
    QColor left, right, top, bottom;
};
const frame_pens kHoverPens{QColor(250, 196, 88), QColor(251, 202, 106), QColor(252, 210, 121), QColor(229, 151, 0)};
const frame_pens kFocusPens{QColor(153, 198, 252), QColor(162, 189, 252), QColor(162, 201, 255), QColor(162, 201, 255)};
constexpr int kSideWidth = 3;
constexpr int kTopBottomWidth = 2;

// Brush i of the face: lighter under the pointer, bluer when active.
QColor face_colour(int i, bool hovered, bool active)
{
    // Step 0 is white in every state. At step 63 an idle face has 255 - 21 = 234 for red and green
    // and 255 - 12 = 243 for blue; a hovered one has 255 - 15 = 240 for red and green.
    const int rg = hovered ? 255 - i / 4 : 255 - i / 3;
    const int b = hovered ? (active ? 255 - i / 3 : 255 - i / 5) : (active ? 255 - i / 4 : 255 - i / 5);
    return QColor(rg, rg, b);
}

// A line of the given width drawn inside the frame from its centre line, as an inside-frame pen.
void frame_line(QPainter& p, const QColor& c, int width, QPoint from, QPoint to, bool vertical)
{
    const int x = std::min(from.x(), to.x());
    const int y = std::min(from.y(), to.y());
    if (vertical) {
        // Width 3 covers x - 1 to x + 1, while width 2 covers the centre line and the pixel before
        // it. The far end point is left out.
        p.fillRect(x - width / 2, y, width, std::abs(to.y() - from.y()), c);
    } else {
        p.fillRect(x, y - width / 2, std::abs(to.x() - from.x()), width, c);
    }
}

}  // namespace

CXPButton::CXPButton(QWidget* parent) : SkinButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

void CXPButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    QPainterPath path;
    // The same corner radius as the outline in paintEvent; change both together, or the mask cuts
    // the outline or leaves bare corners.
    path.addRoundedRect(QRectF(rect()), kCorner / 2.0, kCorner / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CXPButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    SkinButton::enterEvent(event);
}

void CXPButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    SkinButton::leaveEvent(event);
}

void CXPButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect item = rect();
    p.setPen(Qt::black);
    p.setBrush(palette().window());
    // One pixel less each way, since the pen draws on the pixel past the rectangle's width and
    // height.
    p.drawRoundedRect(item.adjusted(0, 0, -1, -1), kCorner / 2.0, kCorner / 2.0);

    const bool focused = hasFocus();
    const bool pressed = isDown();
    const bool active = focused || pressed || isDefault();
    const QRect inner = item.adjusted(kEdge, kEdge, -kEdge, -kEdge);
    DrawFace(p, inner, active);
    if (hovered_ || focused) DrawStateFrame(p, inner, focused);

    const QFontMetrics metrics(font());
    const QString caption = text();
    // The '&' marks a mnemonic and is not drawn, so it must not widen the text. remove() edits in
    // place, hence the copy.
    const QSize extent(metrics.horizontalAdvance(QString(caption).remove('&')), metrics.height());
    const int shift = pressed ? 1 : 0;
    const QRect text_rect((inner.left() + inner.right() + 1) / 2 - extent.width() / 2 + shift,
                          (inner.top() + inner.bottom() + 1) / 2 - extent.height() / 2 + shift, extent.width(),
                          extent.height());
    if (!isEnabled()) {
        // Embossed grey: a white copy one pixel down and right under the grey text.
        p.setPen(Qt::white);
        p.drawText(text_rect.translated(1, 1), Qt::TextShowMnemonic, caption);
        p.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    } else {
        p.setPen(palette().color(QPalette::ButtonText));
    }
    p.drawText(text_rect, Qt::TextShowMnemonic, caption);
    DrawFocusCue(p);
}

void CXPButton::DrawFace(QPainter& p, const QRect& inner, bool active) const
{
    const int h = inner.height();
    if (h <= 0) return;  // no face on a button no taller than its edges
    const int right = inner.left() + inner.width();
    for (int y = inner.top(); y <= inner.top() + h - 1; ++y) {
        // The row counts from the widget's top, not the face's, so the last rows can pass the end
        // of the scale. With h = 20 and the face starting at y = 2, the first row gets step 6, and
        // y = 21 gives 66, which is held at 63.
        const int step = std::min(kSteps - 1, (y * (kSteps - 1)) / h);
        p.fillRect(QRect(QPoint(inner.left(), y), QPoint(right - 1, y)), face_colour(step, hovered_, active));
    }
}

void CXPButton::DrawStateFrame(QPainter& p, const QRect& r, bool focused) const
{
    // Hover wins when the button has both the pointer and the focus.
    const bool focus_look = focused && !hovered_;
    const frame_pens& pens = focus_look ? kFocusPens : kHoverPens;
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    // The sides come first: where the top and bottom lines cross them, the later colours stay.
    frame_line(p, pens.left, kSideWidth, {left + 1, top + 1}, {left + 1, bottom - 1}, true);
    frame_line(p, pens.right, kSideWidth, {right - 2, top}, {right - 2, bottom - 1}, true);
    frame_line(p, pens.top, kTopBottomWidth, {left - 1, top + 1}, {right - 1, top + 1}, false);
    frame_line(p, pens.bottom, kTopBottomWidth, {left, bottom - 1}, {right - 1, bottom - 1}, false);
}
