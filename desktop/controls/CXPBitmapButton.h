#pragma once
// An image button: normal, hover, pressed and disabled images (a missing one is the normal image),
// drawn centred over the background colour; in check mode the pressed image shows the checked state.
// The skin's images carry no words: a caption (the button's text) is drawn centred over the image.

#include <QImage>
#include "desktop/controls/SkinButton.h"

class CXPBitmapButton : public SkinButton {
    Q_OBJECT
public:
    explicit CXPBitmapButton(QWidget* parent = nullptr);

    // The images stay the giver's (the skin's or the language package's); a null one is the normal.
    void SetBitmaps(const QImage& normal, const QImage& hover = QImage(), const QImage& pressed = QImage(),
                    const QImage& disabled = QImage());
    // In check mode a click does not change the state: the owner calls SetChecked. Neither repaints.
    // A check box never takes a dialog's Enter: that stays the dialog's default button's.
    void SetCheckMode(bool on)
    {
        check_mode_ = on;
        setAutoDefault(!on);
    }
    void SetChecked(bool on) { checked_ = on; }
    bool GetChecked() const { return checked_; }
    void SetBkColor(QColor colour) { background_ = colour; }
    void SetCaptionColor(QColor colour) { caption_ = colour; }
    bool Hovered() const { return hovered_; }

    // The image the button shows now.
    const QImage& CurrentImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor background_{Qt::white};
    QColor caption_{0x1F, 0x23, 0x28};
    QImage normal_, hover_, pressed_, disabled_;
    bool hovered_ = false;
    bool check_mode_ = false;
    bool checked_ = false;
};

// The image centred in the rectangle; one larger than it is cut at the edges.
void DrawCentredImage(QPainter& painter, const QRect& area, const QImage& image);
