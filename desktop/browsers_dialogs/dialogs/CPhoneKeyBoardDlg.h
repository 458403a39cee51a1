#pragma once
// The telephone key pad under the main window: each key sends its character as a DTMF tone through
// the control and appends it to the main window's number edit, so the pad serves for dialling and
// for tones in a call. Backspace and clear act on the number edit; the close key asks the main
// window to toggle the pad (its command 337). While the pad has the keys, digits, star, hash and
// Backspace typed act as its keys and Escape hides it; hidden, it gives the keys back to the widget
// that had them when it opened.

#include "desktop/controls/CMyBkDialog.h"

#include <QPointer>

#include <map>

class CXPBitmapButton;
class IAgentPanel;
class QLineEdit;

class CPhoneKeyBoardDlg : public CMyBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 238;
    static constexpr int kWidth = 207, kHeight = 242;
    static constexpr int kKey = 46;
    static constexpr int kBackspace = 747, kClosePad = 746, kClear = 748;
    static constexpr int kToggleCommand = 337;

    // The number edit is the main window's; neither it nor the panel is owned.
    CPhoneKeyBoardDlg(IAgentPanel& panel, QLineEdit& number_edit, QWidget* parent = nullptr);

    void PressKey(char c);
    CXPBitmapButton* Key(int id) const;

signals:
    void command(int id);  // to the main window

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override {}  // Escape is keyPressEvent's

private:
    IAgentPanel& panel_;
    QLineEdit& number_edit_;
    std::map<int, CXPBitmapButton*> keys_;
    QPointer<QWidget> return_to_;  // had the keys when the pad opened
};
