#pragma once
// The "loading" notice with a seconds countdown (dialog 269). It is built hidden with the window that
// follows the login; nothing in the desktop starts it yet, as the ACD auto-login it belongs to is not
// used.

#include "desktop/controls/CBkDialog.h"

#include <QTimer>

class QLabel;

class CACDAutoLoginDlg : public CBkDialog {
    Q_OBJECT
public:
    explicit CACDAutoLoginDlg(QWidget* parent = nullptr);

    // Shows the notice centred on the screen, counting down from seconds; 0 or less does nothing.
    void Start(int seconds);
    int Remaining() const { return remaining_; }
    QString Text() const;
    void SetTick(int ms) { timer_.setInterval(ms); }

private:
    void tick();
    void show_text();

    QLabel* title_;
    QLabel* countdown_;
    QTimer timer_;
    int remaining_ = 0;
};
