#pragma once
// The kit's buttons draw their own faces, so none gets the style's focus frame: this base gives them
// one focus cue, a ring of the skin's focus colour round a white line, drawn on the button's edge so
// that it reads on the dark tool bar, on light panels and on the skin's blue alike. It shows where a
// window that opens or comes back puts the keys, and where the keys move; a click shows none, nor
// does a focus that Qt hands on after one within the window.

#include <QPushButton>

class SkinButton : public QPushButton {
    Q_OBJECT
public:
    explicit SkinButton(QWidget* parent = nullptr);

    // The button has the focus and the keys brought it there.
    bool ShowsFocusCue() const { return hasFocus() && keyboard_focus_; }

protected:
    // Called last in a paint event: the cue over the face when ShowsFocusCue.
    void DrawFocusCue(QPainter& painter) const;

    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool keyboard_focus_ = false;
};
