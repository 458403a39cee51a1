/*
 * Keeps one background image and fills an area with it tile by tile; the null check also protects
 * the loops, whose step would be zero without an image.
 */
#include "desktop/controls/CBackgroundUtil.h"

#include <QPainter>

bool CBackgroundUtil::SetBitmap(const QImage& image)
{
    bitmap_ = image;
    return !image.isNull();
}

bool CBackgroundUtil::TileBitmap(QPainter& painter, const QRect& rect) const
{
    if (bitmap_.isNull()) return false;
    const int w = rect.width();
    const int h = rect.height();
    for (int y = 0; y < h; y += bitmap_.height()) {
        for (int x = 0; x < w; x += bitmap_.width()) painter.drawImage(x, y, bitmap_);
    }
    return true;
}
