/*
 * Draws one video pane from buffers that its owner keeps. SetFrame stores the pointers and
 * converts the picture once, so later paint events reuse the finished image; without a complete
 * frame paintEvent draws the blank pane instead.
 */
#include "desktop/browsers_dialogs/video/COrvantelVideoStatic.h"

#include "desktop/browsers_dialogs/video/i420_to_bgr24.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kFrameColour(64, 64, 64);
const QColor kFirstStreamBlank(241, 241, 241);
constexpr int kFramePen = 2;

}  // namespace

COrvantelVideoStatic::COrvantelVideoStatic(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);  // the pane paints every pixel itself
}

void COrvantelVideoStatic::SetRole(int role)
{
    role_ = role;
    update();
}

void COrvantelVideoStatic::SetBlankText(const QString& text)
{
    blank_text_ = text;
    update();
}

void COrvantelVideoStatic::SetFrame(bool has_frame, const uint8_t* frame, uint8_t* image, uint16_t width, uint16_t height)
{
    has_frame_ = has_frame;
    frame_ = frame;
    image_ = image;
    width_ = width;
    height_ = height;
    if (has_frame_ && frame_ && image_ && width_ && height_) I420ToBgr24(frame_, width_, height_, image_);
    // repaint() paints before it returns, so the picture is drawn before the caller can overwrite
    // the buffers with the next one.
    repaint();
}

void COrvantelVideoStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (has_frame_ && frame_ && image_ && width_ && height_) {
        // The QImage wraps the buffer without copying it. The row length is explicit because
        // QImage otherwise expects rows padded to 4 bytes: 5 pixels take 15 bytes here, not 16.
        const QImage picture(image_, width_, height_, static_cast<qsizetype>(width_) * 3, QImage::Format_BGR888);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture);
        return;
    }
    painter.setPen(QPen(kFrameColour, kFramePen));
    painter.setBrush(role_ == 1 ? kFirstStreamBlank : QColor(Qt::white));
    // The 2-pixel pen straddles its path, so an inset of 1 keeps the whole frame inside the pane.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
    const QRect inside = rect().adjusted(kFramePen, kFramePen, -kFramePen, -kFramePen);
    painter.drawText(inside, Qt::AlignCenter, fontMetrics().elidedText(blank_text_, Qt::ElideRight, inside.width()));
}

void COrvantelVideoStatic::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QWidget::mouseReleaseEvent(event);
}
