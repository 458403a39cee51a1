/*
 * Gives labels and windows the shared look, converting dialog units to pixels and setting fonts
 * and palettes. The dragger keeps only the grab offset between calls, so a window must pass its
 * press on before its moves.
 */
#include "desktop/browsers_dialogs/dialogs/dialog_look.h"

#include "desktop/controls/DesktopTexts.h"

#include <QLabel>
#include <QMouseEvent>

namespace dialog_look {

QRect dlu(int x, int y, int width, int height) { return QRect(DluX(x), DluY(y), DluX(width), DluY(height)); }

void label_look(QLabel* label)
{
    label->setAttribute(Qt::WA_TranslucentBackground);
    // The palette is copied and only the text colour changed, so the other colours stay.
    QPalette look = label->palette();
    look.setColor(QPalette::WindowText, kTextColour);
    label->setPalette(look);
}

void title_look(QLabel* label)
{
    label_look(label);
    QFont bold = label->font();
    bold.setPixelSize(kTitlePixels);
    bold.setBold(true);
    label->setFont(bold);
}

void dragger::press(QWidget& window, const QMouseEvent& event)
{
    // Stored relative to the frame's corner, so the window does not jump to the pointer on the
    // first move.
    from = event.globalPosition().toPoint() - window.frameGeometry().topLeft();
}

void dragger::move(QWidget& window, const QMouseEvent& event) const
{
    if (event.buttons() & Qt::LeftButton) window.move(event.globalPosition().toPoint() - from);
}

}  // namespace dialog_look
