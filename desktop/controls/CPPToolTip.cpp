/*
 * Shows a help text in a frameless window and hides it through a single-shot timer. Both ways of
 * showing end in the rectangle version, which sizes the window before placing it, because the
 * placement depends on the size.
 */
#include "desktop/controls/CPPToolTip.h"

#include "desktop/controls/PopupPlacement.h"

namespace {

constexpr const char* kLook = "QLabel { background: #FFFFE1; color: black; border: 1px solid #767676; padding: 4px; }";

}  // namespace

CPPToolTip::CPPToolTip(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setTextFormat(Qt::RichText);
    setStyleSheet(kLook);
    hide_timer_.setSingleShot(true);
    connect(&hide_timer_, &QTimer::timeout, this, &CPPToolTip::HideTooltip);
}

void CPPToolTip::ShowHelpTooltip(const QPoint& at, const QString& html, int show_ms)
{
    ShowHelpTooltip(QRect(at, QSize(0, 0)), html, show_ms);
}

void CPPToolTip::ShowHelpTooltip(const QRect& anchor, const QString& html, int show_ms)
{
    setText(html);
    resize(sizeHint());  // adjustSize() would cap a window at two thirds of the screen and cut the text
    move(PopupPlace(anchor, size(), WorkAreaAt(anchor.topLeft())));
    show();
    if (show_ms > 0) {
        hide_timer_.start(show_ms);
    } else {
        // A timer still running from an earlier timed call would otherwise hide this text, which
        // is meant to stay.
        hide_timer_.stop();
    }
}

void CPPToolTip::HideTooltip()
{
    hide_timer_.stop();
    hide();
}
