#pragma once
// The dialogs' text button: a black rounded outline, a 64-step gradient face, an orange frame while
// the pointer is over it, a blue frame while it has the focus (and the kit's focus cue when the keys
// brought it).

#include "desktop/controls/SkinButton.h"

class CXPButton : public SkinButton {
    Q_OBJECT
public:
    static constexpr int kEdge = 2;  // the system's 3-D edge, each side
    static constexpr int kCorner = 5;

    explicit CXPButton(QWidget* parent = nullptr);
    bool Hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    virtual void DrawFace(QPainter& painter, const QRect& inner, bool active) const;
    virtual void DrawStateFrame(QPainter& painter, const QRect& inner, bool focused) const;

private:
    bool hovered_ = false;
};
