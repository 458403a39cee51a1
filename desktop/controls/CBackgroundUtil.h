#pragma once
// A skinned window's background: one image, painted as tiles from the painter's origin.

#include <QImage>
#include <QRect>

class QPainter;

class CBackgroundUtil {
public:
    virtual ~CBackgroundUtil() = default;

    // Replaces the background by the image (the giver keeps its own). A missing (null) image leaves
    // no background and answers false.
    bool SetBitmap(const QImage& image);
    // No background any more.
    void ClearBitmap() { bitmap_ = QImage(); }
    bool HasBitmap() const { return !bitmap_.isNull(); }

    // Tiles over the rectangle's size starting at (0, 0); the last row and column are cut by the
    // painter's clip. False, painting nothing, without a background.
    bool TileBitmap(QPainter& painter, const QRect& rect) const;

private:
    QImage bitmap_;
};
