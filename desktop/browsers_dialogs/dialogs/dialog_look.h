#pragma once
// The look the agent's small skinned dialogs share: geometry in dialog units, the bold title, labels
// drawn over the background, and dragging by the body.

#include <QColor>
#include <QPoint>
#include <QRect>

class QLabel;
class QMouseEvent;
class QWidget;

namespace dialog_look {

const QColor kTextColour(1, 1, 1);
const QColor kBorderColour(211, 222, 192);
constexpr int kTitlePixels = 15;

// A rectangle in dialog units, in pixels.
QRect dlu(int x, int y, int width, int height);
// Bold, 15 pixels high, in the text colour.
void title_look(QLabel* label);
// Transparent over the background, in the text colour.
void label_look(QLabel* label);

// Dragging a window by its body: the press notes where, a move with the left button follows it.
struct dragger {
    void press(QWidget& window, const QMouseEvent& event);
    void move(QWidget& window, const QMouseEvent& event) const;
    QPoint from;
};

}  // namespace dialog_look
