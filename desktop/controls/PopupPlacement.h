#pragma once
// Where a pop-up opens: under the control that opened it, their left edges aligned, or above the
// control when there is no room under it; always inside the work area of the control's screen, so that
// it never opens off the screen nor over the control itself. Every pop-up of the desktop is placed here.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// anchor and work_area in global coordinates.
QPoint PopupPlace(const QRect& anchor, const QSize& popup, const QRect& work_area);
// Next to the anchor widget, in the work area of the screen it stands on.
QPoint PopupPlace(const QWidget* anchor, const QSize& popup);
QRect GlobalRect(const QWidget* w);
// The work area of the screen at the global point (the primary screen's where none is).
QRect WorkAreaAt(const QPoint& global);
// Moves the pop-up to its place next to the anchor (at its present size).
void PlacePopup(QWidget* popup, const QWidget* anchor);
// In the middle of the primary screen's work area.
void CentreOnScreen(QWidget* window);
