#pragma once
// The skinned dialog: a window without caption or border, its client area covered by the tiled
// background and edged by a 1-pixel frame in the border colour.

#include "desktop/controls/CBackgroundUtil.h"

#include <QColor>
#include <QDialog>

class CBkDialog : public QDialog, public CBackgroundUtil {
    Q_OBJECT
public:
    static constexpr QRgb kDefaultBorder = 0xDCDCDC;

    explicit CBkDialog(QWidget* parent = nullptr);

    // Takes effect at the next repaint.
    void SetBorderColor(QColor color) { border_ = color; }
    QColor BorderColor() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void DrawFrame(QPainter& painter) const;

private:
    QColor border_{QColor::fromRgb(kDefaultBorder)};
};
