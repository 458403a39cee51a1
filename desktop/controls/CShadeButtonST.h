#pragma once
// A flat list-item button whose face gets a soft vertical shade while the pointer is over it.

#include "desktop/controls/SkinButton.h"

class CShadeButtonST : public SkinButton {
    Q_OBJECT
public:
    explicit CShadeButtonST(QWidget* parent = nullptr, int style = 0);
    bool Hovered() const { return hovered_; }
    void SetHovered(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
    int style_ = 0;  // kept for the owner; it changes nothing
};

// At most one of these buttons shows the hover look: moving onto one takes it from the last.
class CMyShadeButtonST : public CShadeButtonST {
    Q_OBJECT
public:
    explicit CMyShadeButtonST(QWidget* parent = nullptr, int style = 0);
    ~CMyShadeButtonST() override;
    static CMyShadeButtonST* HoveredButton();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void TakeHover();
};
