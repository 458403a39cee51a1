#pragma once
// The skinned message box: a bold title, the framed message and OK (with Cancel when asked), their
// captions from the language package. Enter answers 1, Esc and Cancel 2.

#include "desktop/controls/CBkDialog.h"

#include <string>

class CXPButton;
class QLabel;

class CMyMsgBoxDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kBackground = 274;

    CMyMsgBoxDlg(const std::string& title, const std::string& text, int with_cancel, QWidget* parent = nullptr);

    CXPButton* OkButton() const { return ok_; }
    CXPButton* CancelButton() const { return cancel_; }

private:
    CXPButton* ok_;
    CXPButton* cancel_;
    QLabel* title_;
    QLabel* text_;
};

// Shows the box modally: 1 for OK or Enter, 2 for Cancel or Esc, -1 when it cannot be shown.
int ShowMyMsgBox(const std::string& title, const std::string& text, int with_cancel);
// The same box owned by owner: a window manager keeps it above that window, also one kept on top.
int ShowOwnedMsgBox(const std::string& title, const std::string& text, int with_cancel, QWidget* owner);
