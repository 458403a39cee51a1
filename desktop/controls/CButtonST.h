#pragma once
// The icon button of the tool bar and of the settings and help dialogs: an image beside or instead of
// its caption, with its own colours for the pointer outside and over it, flat or with a border.

#include <QColor>
#include <QImage>
#include "desktop/controls/SkinButton.h"

class CButtonST : public SkinButton {
    Q_OBJECT
public:
    enum ColorIndex { kBackIn, kForeIn, kBackOut, kForeOut, kColorCount };

    explicit CButtonST(QWidget* parent = nullptr);

    // The image while the pointer is over the button, and otherwise (a null one: the first).
    void SetIcon(const QImage& in, const QImage& out = QImage());
    void SetColor(ColorIndex which, QColor colour);
    void SetFlat(bool flat) { flat_ = flat; update(); }
    void DrawBorder(bool on) { border_ = on; update(); }
    bool Hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage in_, out_;
    QColor colours_[kColorCount];
    bool flat_ = true;
    bool border_ = false;
    bool hovered_ = false;
};
