/*
 * Lays out a bar from child widgets found by their object names: buttons from the right edge
 * inwards, then the tab strip in what is left. It creates none of them, and a resize places
 * nothing until the strip and the rightmost button exist. A left double click that reaches the bar
 * itself becomes a signal.
 */
#include "desktop/shell/frame/CMuiExplorerTabBar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kStrip = 512;
// Right to left: close others, last, next, previous, first.
constexpr int kButtons[] = {510, 511, 493, 507, 508};
constexpr int kStripGap = 15;
const QColor kBackground(241, 241, 241);

}  // namespace

CMuiExplorerTabBar::CMuiExplorerTabBar(int height, QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(kId));
    setFixedHeight(height);
}

void CMuiExplorerTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QWidget* strip = findChild<QWidget*>(QString::number(kStrip), Qt::FindDirectChildrenOnly);
    QWidget* last = findChild<QWidget*>(QString::number(kButtons[0]), Qt::FindDirectChildrenOnly);
    if (!strip || !last) return;
    const int w = last->width();
    int right = rect().right() - 2;  // the right edge's pixel
    QWidget* first = nullptr;
    for (int id : kButtons) {
        QWidget* b = findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
        if (!b) return;
        // With a right edge of 797 and a width of 30 the button covers 768 to 797, and the next
        // one ends at 766.
        b->setGeometry(QRect(QPoint(right - w + 1, 2), QPoint(right, rect().bottom() - 3)));
        right = b->x() - 2;
        first = b;
    }
    strip->setGeometry(QRect(QPoint(2, 1), QPoint(first->x() - kStripGap - 1, rect().bottom())));
}

void CMuiExplorerTabBar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kBackground);
}

void CMuiExplorerTabBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}
