#pragma once
// A bar button: the images of CXPBitmapButton with the caption from the language package drawn by the
// widget (texts are never part of the pictures). A tool-bar button shows its icon above the caption;
// any button whose images are missing shows the caption alone, so that no button is ever blank.

#include "desktop/controls/CXPBitmapButton.h"

#include <QFont>
#include <QStringList>

#include <vector>

class FrameButton : public CXPBitmapButton {
    Q_OBJECT
public:
    // The smallest sizes that still read: Chinese glyphs blur below 11 pixels, Latin letters below 9.
    static constexpr int kCaptionPixels = 12, kSmallestHanPixels = 11, kSmallestLatinPixels = 9;
    static constexpr int kCaptionMargin = 1;  // letters to sides where the slots nearly touch

    explicit FrameButton(QWidget* parent = nullptr);

    // Colours of the caption and of the plate behind the button (transparent on the tool bar).
    void SetCaptionColors(QColor text, QColor plate);
    // The icon above a caption (the tool bar's 44-pixel slots) instead of the image alone.
    void SetCaptionUnderIcon(bool on);
    // The caption's type size and the room between its letters and the button's sides; the buttons of
    // one bar share both.
    void SetCaptionPixels(int pixels, int margin = kCaptionMargin);
    QFont CaptionFont() const;
    // The caption as it is drawn under the icon, elided when it is wider than the button, and the
    // rectangle its letters take.
    QString ShownCaption() const;
    QRect CaptionRect() const;
    // The command's tip; the button's tip is it, with the whole caption on a line before it while the
    // caption is cut (unless the tip already says it).
    void SetCommandTip(const QString& tip);

    // The smallest size at which every one of the captions reads.
    static int SmallestReadablePixels(const QStringList& captions);
    // The largest type size, from kCaptionPixels down to the smallest readable one, at which every
    // caption fits this width; that smallest when some caption fits at none (it is cut).
    static int FittingCaptionPixels(const QStringList& captions, QFont font, int width);

    // A row of slots narrower than equal slots for whole captions: each slot as wide as the widest of
    // its captions (at least `least`, as for its picture), plus its margins and a pixel apart, at most
    // `most`, the rest of the room shared out evenly, at the largest readable type size at which they
    // fit the room. Where they fit at none, the widest slots share what the narrow ones leave.
    struct Slot {
        QStringList captions;
        int least = 0;
    };
    struct SlotRow {
        int pixels = 0;
        std::vector<int> steps;  // each slot's width with the pixel after it
    };
    static SlotRow FitSlotRow(const std::vector<Slot>& places, QFont font, int room, int most);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect caption_area() const;
    void update_tip();

    QColor text_{0x1F, 0x23, 0x28};
    QColor plate_{0xFF, 0xFF, 0xFF};
    bool caption_under_ = false;
    int caption_pixels_ = kCaptionPixels;
    int caption_margin_ = kCaptionMargin;
    QString command_tip_;
};
