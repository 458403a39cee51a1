#pragma once
// The text contact box: the history of text messages with colleagues and the input for the next one.
// It only shows and collects: the main window sends the input (sendTextChat, its message 1679) and
// hands every line to show to AppendMessage.

#include "desktop/controls/CBkDialog.h"

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"

#include <string>

class CXPButton;
class QTextEdit;

class CTextParlone : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 203;

    explicit CTextParlone(QWidget* parent = nullptr);

    // The header ("name:") is coloured by the flags: red for an alert, green for the agent's own line,
    // blue otherwise; the text is black. Both are shown as plain text.
    void AppendMessage(const std::string& header, const std::string& text, int alert, int clear_input, int outgoing);
    std::string InputText() const;

    QTextEdit* History() const { return history_; }
    QTextEdit* Input() const { return input_; }
    CXPButton* SendButton() const { return send_; }

signals:
    void sendTextChat();

protected:
    void reject() override { hide(); }  // Escape: as its close button
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_send_button();

    QTextEdit* history_;
    QTextEdit* input_;
    CXPButton* send_;
};

class IAgentPanel;
// The main window's send (message 1679): the input, trimmed and with a blank after every line break,
// goes to the control and into the history under the agent's own name, and the input is emptied.
// False (nothing changes) for an empty input; a text of kMaxChatBytes platform bytes or more, and a
// send the control refused, are told to the agent in a box.
constexpr size_t kMaxChatBytes = 900;
bool SendTextChat(CTextParlone& chat, IAgentPanel& panel, const std::string& own_name,
                  const call_dialogs::message_box& box = {});
