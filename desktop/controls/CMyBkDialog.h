#pragma once
// The small pop-ups that drop down under a control: while one is shown, a left or right press
// outside it and outside the control that opened it (the anchor) hides it. One watcher serves the
// whole process, as at most one pop-up is watched at a time.

#include "desktop/controls/CBkDialog.h"

#include <QPointer>

class CMyBkDialog : public CBkDialog {
    Q_OBJECT
public:
    explicit CMyBkDialog(QWidget* parent = nullptr);
    ~CMyBkDialog() override;

    // The opener sets the anchor just before it shows the pop-up; hiding clears it.
    static void SetAnchor(QWidget* anchor);
    static QWidget* Anchor();
    static bool WatcherInstalled();
    static QWidget* WatchedPopup();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
