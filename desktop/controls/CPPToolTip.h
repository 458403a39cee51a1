#pragma once
// The help balloon: a small window without frame that shows a text in simple HTML markup (bold,
// colours, line breaks) at a point, and hides itself after a time or at the next call to hide.

#include <QLabel>
#include <QTimer>

class CPPToolTip : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDefaultShowMs = 5000;

    explicit CPPToolTip(QWidget* parent = nullptr);

    // Shows the text with its top-left corner at the global point; 0 ms keeps it until HideTooltip.
    void ShowHelpTooltip(const QPoint& at, const QString& html, int show_ms = kDefaultShowMs);
    // Shows it as a pop-up of the global rectangle (under it, inside the screen's work area).
    void ShowHelpTooltip(const QRect& anchor, const QString& html, int show_ms = kDefaultShowMs);
    void HideTooltip();

private:
    QTimer hide_timer_;
};
