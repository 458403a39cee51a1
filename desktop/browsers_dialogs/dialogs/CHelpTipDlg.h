#pragma once
// A small tip that explains one setting: a bold heading, the body text in a grey frame and a close
// button. Enter closes it as confirmed, the close button as cancelled; Escape does nothing. It is
// dragged by its body.

#include "desktop/browsers_dialogs/dialogs/dialog_look.h"
#include "desktop/controls/CBkDialog.h"

#include <string>

class CShadeButtonST;
class QLabel;

class CHelpTipDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 417;
    static constexpr const char* kSection = "CHelpTipDlg";

    CHelpTipDlg(const std::string& heading, const std::string& body, QWidget* parent = nullptr);

    QLabel* Heading() const { return heading_; }
    QLabel* Body() const { return body_; }
    CShadeButtonST* CloseButton() const { return close_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QLabel* heading_;
    QLabel* body_;
    CShadeButtonST* close_;
    dialog_look::dragger drag_;
};
