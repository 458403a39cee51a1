/*
 * Works out where a pop-up goes and moves it there. The rectangle overload does the arithmetic on
 * plain geometry; the widget overload feeds it the anchor's global rectangle and the work area
 * under the anchor's centre, and PlacePopup applies the result.
 */
#include "desktop/controls/PopupPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Within [low, high], or at low when the range is empty (a pop-up larger than the area shows its start).
int clamp_to(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

}  // namespace

QPoint PopupPlace(const QRect& anchor, const QSize& popup, const QRect& work_area)
{
    const int x = clamp_to(anchor.left(), work_area.left(), work_area.right() + 1 - popup.width());
    // QRect's bottom() is the last row inside, hence the + 1. With an anchor on rows 970 to 989, a
    // work area ending at row 999 and a pop-up 100 high, 990 + 100 passes 1000, so it opens above,
    // at 970 - 100 = 870.
    const bool room_below = anchor.bottom() + 1 + popup.height() <= work_area.bottom() + 1;
    const bool room_above = anchor.top() - popup.height() >= work_area.top();
    int y = anchor.bottom() + 1;
    if (!room_below && room_above) y = anchor.top() - popup.height();
    else if (!room_below) y = work_area.bottom() + 1 - popup.height();
    // If the pop-up is taller than the work area, this brings y back to the top edge.
    return {x, clamp_to(y, work_area.top(), work_area.bottom() + 1 - popup.height())};
}

QRect GlobalRect(const QWidget* w)
{
    return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
}

QRect WorkAreaAt(const QPoint& global)
{
    const QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint PopupPlace(const QWidget* anchor, const QSize& popup)
{
    const QRect at = GlobalRect(anchor);
    return PopupPlace(at, popup, WorkAreaAt(at.center()));
}

void PlacePopup(QWidget* popup, const QWidget* anchor)
{
    // A window never resized yet opens at its size hint.
    popup->move(PopupPlace(anchor, popup->testAttribute(Qt::WA_Resized) ? popup->size() : popup->sizeHint()));
}

void CentreOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}
