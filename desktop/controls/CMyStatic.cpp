/*
 * Draws one list line and reacts to the pointer over it. SetText splits the text into a name and a
 * shown part, Layout places box, text and picture from the shown part and the height, and painting
 * and mouse handling both work from those rectangles. Layout runs on first need, by whichever of
 * paint, move or press comes first. Entering and leaving flip the hover flag, which selects the
 * look.
 */
#include "desktop/controls/CMyStatic.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kHoverFill(0xEA, 0xF5, 0xFD);
const QColor kRestLine(0xD7, 0xDE, 0xE9);
const QColor kEntryText(0x44, 0x5B, 0x72);
const QColor kHeadingText(0x2B, 0x31, 0x48);
const QColor kChevron(0x01, 0x01, 0x01);
constexpr int kFontPixels = 13;

QFont item_font(bool bold)
{
    QFont f("Verdana");
    f.setPixelSize(kFontPixels);
    f.setBold(bold);
    return f;
}

void fill_with_pattern(QPainter& p, const QRect& r, const QImage& pattern, const QColor& fallback)
{
    // An image that was not set leaves a plain fill, so the line can be painted before SetImages
    // is called.
    if (pattern.isNull()) {
        p.fillRect(r, fallback);
        return;
    }
    QBrush brush(pattern);
    // A texture brush tiles from the widget's origin; the shift makes the pattern start at this
    // rectangle, one pixel in, wherever the rectangle lies.
    brush.setTransform(QTransform::fromTranslate(r.left() + 1, r.top() + 1));
    p.fillRect(r, brush);
}

}  // namespace

CMyStatic::CMyStatic(const std::string& text, const QRect& rect, int kind, QWidget* parent)
    : QWidget(parent), kind_(kind)
{
    setGeometry(rect);
    // Without tracking, moves arrive only while a button is held, and the hand cursor over the
    // picture would not appear.
    setMouseTracking(true);
    SetText(text);
}

// "name(1001)" shows "1001" and keeps "name"; "name()" shows "name"; without both parentheses the
// text shows whole. Nine characters or more become the first eight and "...".
void CMyStatic::SetText(const std::string& text)
{
    full_ = text;
    const QString all = QString::fromStdString(text);
    // The first '(' and the last ')' count, so "A(b)(12)" gives the name "A" and the inner text
    // "b)(12".
    const int open = all.indexOf('(');
    const int close = all.lastIndexOf(')');
    if (open < 0 || close < 0) {
        name_ = display_ = text;
        return;
    }
    const QString name = all.left(open);
    // A ')' that stands before the '(' gives an empty inner text, and the name is shown instead.
    const QString inner = close > open ? all.mid(open + 1, close - open - 1) : QString();
    QString shown = inner.isEmpty() ? name : inner;
    if (shown.size() > kMaxShown) shown = shown.left(kMaxShown) + "...";
    name_ = name.toStdString();
    display_ = shown.toStdString();
}

void CMyStatic::SetImages(const QImage& picture, const QImage& box_hovered, const QImage& box)
{
    picture_image_ = picture;
    box_hovered_image_ = box_hovered;
    box_image_ = box;
    update();
}

void CMyStatic::MoveAndShow(const QRect& rect, bool show)
{
    setGeometry(rect);
    setVisible(show);
    update();
}

void CMyStatic::Layout()
{
    const int h = height();
    // Both corners belong to a QRect made from two points: at height 30 the box covers x 4 to 18
    // and y 8 to 20, which is 15 by 13 pixels. A heading has no box, and its text starts 4 pixels
    // from the left edge.
    box_ = kind_ == kEntry ? QRect(QPoint(4, (h - 14) / 2), QPoint(18, (h - 14) / 2 + 12)) : QRect();
    const int box_right = kind_ == kEntry ? box_.right() + 1 : 0;
    const int t = QFontMetrics(font()).horizontalAdvance(QString::fromStdString(display_));
    text_ = QRect(box_right + 4, 0, t, h);
    // An 18 by 18 square that starts 4 pixels after the text; at height 30 it covers y 5 to 22.
    picture_ = QRect(QPoint(text_.right() + 1 + 4, (h - 17) / 2 - 1), QPoint(text_.right() + 22, (h - 17) / 2 + 16));
    // A heading shrinks to end 4 pixels after its picture, while an entry keeps the width it was
    // given.
    if (kind_ == kHeading) resize(picture_.right() + 1 + 4, h);
    laid_out_ = true;
}

void CMyStatic::paintEvent(QPaintEvent*)
{
    if (!laid_out_) Layout();
    QPainter p(this);
    const int w = width(), h = height();
    if (!hovered_) {
        // At rest the picture is not drawn; its rectangle stays valid for the mouse handlers.
        p.fillRect(rect(), Qt::white);
        if (kind_ == kEntry) {
            fill_with_pattern(p, box_, box_image_, Qt::white);
            p.fillRect(2, h - 2, w - 4, 1, kRestLine);
        }
    } else {
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
        p.setBrush(kHoverFill);
        p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 2.5, 2.5);
        if (kind_ == kEntry) fill_with_pattern(p, box_.adjusted(0, 0, 1, 1), box_hovered_image_, kHoverFill);
        fill_with_pattern(p, picture_.adjusted(0, 0, 1, 1), picture_image_, kHoverFill);
    }
    if (kind_ == kEntry) {
        const int m = h / 2;
        p.setPen(kChevron);
        // The same stroke is drawn twice, two pixels apart, near the right edge.
        p.drawPolyline(QPolygon({QPoint(w - 9, m), QPoint(w - 7, m - 2), QPoint(w - 4, m + 1)}));
        p.drawPolyline(QPolygon({QPoint(w - 9, m + 2), QPoint(w - 7, m), QPoint(w - 4, m + 3)}));
    }
    p.setFont(item_font(kind_ == kEntry));
    p.setPen(kind_ == kEntry ? kEntryText : kHeadingText);
    const QString shown = p.fontMetrics().elidedText(QString::fromStdString(display_), Qt::ElideRight, text_.width() + 1);
    p.drawText(text_.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void CMyStatic::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void CMyStatic::leaveEvent(QEvent* event)
{
    hovered_ = false;
    unsetCursor();
    update();
    QWidget::leaveEvent(event);
}

void CMyStatic::mouseMoveEvent(QMouseEvent* event)
{
    // With tracking on, a move can arrive before the first paint, when the rectangles are still
    // empty.
    if (!laid_out_) Layout();
    if (picture_.contains(event->position().toPoint())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void CMyStatic::mousePressEvent(QMouseEvent* event)
{
    if (!laid_out_) Layout();
    const bool on_picture = picture_.contains(event->position().toPoint());
    // A left press on an entry's picture ends here. Other presses go to the base class, which
    // ignores them, so Qt offers them to the parent widget.
    if (event->button() == Qt::LeftButton && kind_ == kEntry && on_picture) {
        emit actionPressed(QString::fromStdString(display_));
        return;
    }
    update();
    QWidget::mousePressEvent(event);
}
