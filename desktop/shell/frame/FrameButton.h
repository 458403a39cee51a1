#pragma once
// A bar button: the images of CXPBitmapButton, and the caption from the language package whenever
// the images are missing, so that no button is ever blank.

#include "desktop/controls/CXPBitmapButton.h"

class FrameButton : public CXPBitmapButton {
    Q_OBJECT
public:
    explicit FrameButton(QWidget* parent = nullptr);

    // Colours of the caption drawn without images: on the dark tool bar light, elsewhere dark.
    void SetCaptionColors(QColor text, QColor plate);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor text_{0x1F, 0x23, 0x28};
    QColor plate_{0xFF, 0xFF, 0xFF};
};
