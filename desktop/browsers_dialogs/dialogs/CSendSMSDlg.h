#pragma once
// The text-message dialog: numbers and a message, checked, handed to the control; the send button
// stays off until the control reports success (1754) or failure (1755), or the wait runs out.

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/controls/CBkDialog.h"

#include <QTimer>

#include <chrono>
#include <string>

class CXPButton;
class IAgentPanel;
class QLineEdit;
class QPlainTextEdit;

class CSendSMSDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 225;
    static constexpr int kSendResultOk = 1754, kSendResultFail = 1755, kFailedNumbers = 1757;
    // No notice by then: the send button comes back and the agent is told.
    static constexpr std::chrono::milliseconds kResultWait{60000};

    CSendSMSDlg(IAgentPanel& panel, call_dialogs::message_box box = call_dialogs::DefaultMessageBox(),
                QWidget* parent = nullptr);

    void OnSend();
    void OnSendResult(bool ok);                        // messages 1754 and 1755
    void OnFailedNumbers(const std::string& numbers);  // WM_COPYDATA 1757
    void SetResultWait(std::chrono::milliseconds wait) { result_wait_.setInterval(static_cast<int>(wait.count())); }

    QLineEdit* Numbers() const { return numbers_; }
    QPlainTextEdit* Message() const { return message_; }
    CXPButton* SendButton() const { return send_; }

protected:
    void reject() override { hide(); }  // Escape: as its Cancel

private:
    void tell(const char* title, const std::string& text);

    IAgentPanel& panel_;
    call_dialogs::message_box box_;
    QLineEdit* numbers_;
    QPlainTextEdit* message_;
    CXPButton* send_;
    QTimer result_wait_;
};
