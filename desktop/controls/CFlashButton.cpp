/*
 * Blinks between the normal image and the image stored for the running key: StartFlash sets the
 * key and the timer, each tick raises a counter and repaints, and the counter's parity picks the
 * image.
 */
#include "desktop/controls/CFlashButton.h"

#include "desktop/controls/CXPBitmapButton.h"

#include <QPainter>
#include <QTimerEvent>

CFlashButton::CFlashButton(QWidget* parent) : SkinButton(parent) {}

void CFlashButton::StartFlash(int period_ms, int key)
{
    if (key == kNotFlashing || flash_.count(key) == 0) return;
    key_ = key;
    timer_.start(period_ms, this);
}

void CFlashButton::StopFlash()
{
    timer_.stop();
    key_ = kNotFlashing;
    ticks_ = 0;
    update();
}

const QImage& CFlashButton::CurrentImage() const
{
    // Even counts show the normal image, so after a stop a 500 ms period brings the first flash
    // image 500 ms in.
    if (key_ == kNotFlashing || ticks_ % 2 == 0) return normal_;
    return flash_.at(key_);
}

void CFlashButton::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) return SkinButton::timerEvent(event);
    ++ticks_;
    update();
}

void CFlashButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kBackground));
    DrawCentredImage(p, rect(), CurrentImage());
    DrawFocusCue(p);
}
