#include "desktop/controls/SkinButton.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>

namespace {

constexpr int kRingWidth = 2;
const QColor kRing(0x1F, 0x6F, 0xEB);  // the skin's focus colour
const QColor kHalo(Qt::white);         // inside the ring: it reads where the ring's blue meets blue

// Whether the person's last press was a key rather than the pointer. A focus shows the cue only while
// the keys are in use, as the system's own dialogs do: Qt hands the focus on by itself too (a window's
// first button as it opens, the next one when the focused button hides, the one a closed window leaves).
class LastPress : public QObject {
public:
    using QObject::QObject;
    static bool WasKey() { return watching().was_key_; }
    static void Watch() { watching(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) was_key_ = true;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) was_key_ = false;
        return false;
    }

private:
    static LastPress& watching()
    {
        static LastPress* watch = [] {
            auto* w = new LastPress(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(w);
            return w;
        }();
        return *watch;
    }

    bool was_key_ = false;
};

}  // namespace

SkinButton::SkinButton(QWidget* parent) : QPushButton(parent)
{
    LastPress::Watch();
}

void SkinButton::focusInEvent(QFocusEvent* event)
{
    // A window that opens or comes back with the keys on this button shows where they are, however
    // it was opened: the next key acts here.
    keyboard_focus_ = event->reason() == Qt::ActiveWindowFocusReason ||
                      (event->reason() != Qt::MouseFocusReason && LastPress::WasKey());
    QPushButton::focusInEvent(event);
}

void SkinButton::mousePressEvent(QMouseEvent* event)
{
    if (keyboard_focus_) {
        keyboard_focus_ = false;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void SkinButton::DrawFocusCue(QPainter& p) const
{
    if (!ShowsFocusCue()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    const QRect outer = rect();
    p.setPen(QPen(kRing, 1));
    for (int i = 0; i < kRingWidth; ++i) p.drawRect(outer.adjusted(i, i, -1 - i, -1 - i));
    p.setPen(QPen(kHalo, 1));
    p.drawRect(outer.adjusted(kRingWidth, kRingWidth, -1 - kRingWidth, -1 - kRingWidth));
    p.restore();
}
