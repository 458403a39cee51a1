/*
 * Paints a flat button with a shaded face while its hover flag is set. The base class sets the
 * flag from its own enter and leave events; the derived class also keeps one process-wide pointer
 * to the last button entered, and clears that button's flag when another takes over.
 */
#include "desktop/controls/CShadeButtonST.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>

namespace {

const QColor kShadeTop(0xFD, 0xF5, 0xEA);
const QColor kShadeBottom(0xE9, 0xDE, 0xD7);

// Leaving a button does not reset this, so it can name one that the pointer has already left.
QPointer<CMyShadeButtonST> g_hovered;  // the button that last saw the pointer

}  // namespace

CShadeButtonST::CShadeButtonST(QWidget* parent, int style) : SkinButton(parent), style_(style)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void CShadeButtonST::SetHovered(bool on)
{
    hovered_ = on;
    update();
}

void CShadeButtonST::enterEvent(QEnterEvent* event)
{
    SetHovered(true);
    SkinButton::enterEvent(event);
}

void CShadeButtonST::leaveEvent(QEvent* event)
{
    SetHovered(false);
    SkinButton::leaveEvent(event);
}

void CShadeButtonST::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (hovered_) {
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, kShadeTop);
        shade.setColorAt(1, kShadeBottom);
        p.fillRect(rect(), shade);
    } else {
        p.fillRect(rect(), Qt::white);
    }
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    DrawFocusCue(p);
}

CMyShadeButtonST::CMyShadeButtonST(QWidget* parent, int style) : CShadeButtonST(parent, style) {}

CMyShadeButtonST::~CMyShadeButtonST()
{
    if (g_hovered == this) g_hovered = nullptr;
}

CMyShadeButtonST* CMyShadeButtonST::HoveredButton() { return g_hovered; }

void CMyShadeButtonST::TakeHover()
{
    // Clears the old button's look here, so it does not depend on that button getting a leave
    // event. This button's own flag is set by the base enterEvent.
    if (g_hovered != nullptr && g_hovered != this) g_hovered->SetHovered(false);
    g_hovered = this;
}

void CMyShadeButtonST::enterEvent(QEnterEvent* event)
{
    TakeHover();
    CShadeButtonST::enterEvent(event);
}

void CMyShadeButtonST::mouseMoveEvent(QMouseEvent* event)
{
    // Tracking is on, so a plain move over the button also claims the hover, even without a fresh
    // enter event.
    TakeHover();
    CShadeButtonST::mouseMoveEvent(event);
}
