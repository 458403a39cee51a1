/*
 * Draws one row of the chooser, a group header or an agent, with a dial icon right behind its
 * text, and reports presses as signals. The constructor splits the item's text into a part to dial
 * and a part to show. drawn_text() fits the shown part to the row and IconRect() follows from it,
 * so painting, the cursor and the hit test all agree on where the icon is.
 */
#include "desktop/browsers_dialogs/dialogs/ChooserItem.h"

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/browsers_dialogs/dialogs/FreeAgentList.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kTextColour(36, 50, 76);
const QColor kHeaderGround(0xEE, 0xF1, 0xF5), kAgentGround(Qt::white), kEdge(0xD0, 0xD7, 0xDE);
const QColor kMarkColour(0x59, 0x63, 0x6E);
constexpr int kTextPixels = 13;

}  // namespace

ChooserItem::ChooserItem(const std::string& text, const QRect& where, Kind kind, QWidget* parent)
    : QWidget(parent), place(where), kind_(kind), whole_(text)
{
    const call_dialogs::ItemTexts texts = call_dialogs::SplitItemText(text);
    dial_ = texts.dial;
    // A header keeps its whole text; only agent rows are shortened.
    shown_ = kind == kHeader ? texts.shown : call_dialogs::ShortenShown(texts.shown);
    icon_ = call_dialogs::PackageImage("COutDialAgentDlg", "拨号.bmp");
    setGeometry(where);
    // Without tracking, move events come only while a button is held, and the hand cursor would
    // not appear on hovering.
    setMouseTracking(true);
    QFont bold = font();
    bold.setPixelSize(kTextPixels);
    bold.setBold(true);
    setFont(bold);
}

void ChooserItem::MoveAndShow(const QRect& where, bool show)
{
    place = where;
    setGeometry(where);
    setVisible(show);
}

QString ChooserItem::drawn_text() const
{
    const QString text = QString::fromStdString(shown_);
    // The 6 pixels are the gap of 4 before the icon and the margin of 2 behind it that IconRect
    // uses; max() keeps a very narrow row from asking for a negative width.
    return fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width() - text_left() - kIcon - 6));
}

QRect ChooserItem::IconRect() const
{
    const int text_width = fontMetrics().horizontalAdvance(drawn_text());
    // Text that fills its room puts the icon exactly at the right limit; min() holds it there if
    // the row is narrower still.
    const int left = std::min(text_left() + text_width + 4, width() - kIcon - 2);
    return QRect(left, (height() - kIcon) / 2, kIcon, kIcon);
}

void ChooserItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kEdge);
    p.setBrush(kind_ == kHeader ? kHeaderGround : kAgentGround);
    // The half pixel offset puts the one pixel outline on whole pixels, so it stays sharp with
    // antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4, 4);
    if (kind_ == kHeader) {
        // A chevron pointing down when open, right when closed.
        p.setPen(QPen(kMarkColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(kMark / 2.0 + 3, height() / 2.0);
        if (expanded) {
            p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
        } else {
            p.drawPolyline(QPolygonF({c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}));
        }
    }
    p.setPen(kTextColour);
    p.drawText(QRect(text_left(), 0, width() - text_left(), height()), Qt::AlignVCenter | Qt::AlignLeft, drawn_text());
    if (!icon_.isNull()) p.drawImage(IconRect(), icon_);
}

void ChooserItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The icon is tested first, so a press on a header's icon dials and does not also count as a
    // header press.
    if (IconRect().contains(event->position().toPoint())) {
        emit dialPressed(this);
    } else if (kind_ == kHeader) {
        emit headerPressed(this);
    }
}

void ChooserItem::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(IconRect().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}
