#pragma once
// A bar button: the images of CXPBitmapButton with the caption from the language package drawn by the
// widget (texts are never part of the pictures). A tool-bar button shows its icon above the caption;
// any button whose images are missing shows the caption alone, so that no button is ever blank.

#include "desktop/controls/CXPBitmapButton.h"

class FrameButton : public CXPBitmapButton {
    Q_OBJECT
public:
    explicit FrameButton(QWidget* parent = nullptr);

    // Colours of the caption and of the plate behind the button (transparent on the tool bar).
    void SetCaptionColors(QColor text, QColor plate);
    // The icon above a caption (the tool bar's 44-pixel slots) instead of the image alone.
    void SetCaptionUnderIcon(bool on) { caption_under_ = on; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor text_{0x1F, 0x23, 0x28};
    QColor plate_{0xFF, 0xFF, 0xFF};
    bool caption_under_ = false;
};
