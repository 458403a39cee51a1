/*
 * Runs a text chat window with a read-only history above an input box. The window sends nothing
 * itself: the button and Enter both raise sendTextChat, and SendTextChat does the work of checking
 * the input, passing it to the panel and adding it to the history. The input's content drives the
 * send button through update_send_button.
 */
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Utilities.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CTextParlone";
constexpr int kTemplateWidth = 212, kTemplateHeight = 194;
constexpr int kEdge = 10;
const QColor kAlert(245, 0, 0), kOutgoing(6, 150, 6), kIncoming(0, 0, 255), kText(Qt::black);

QTextEdit* text_box(QWidget* parent, int id, const QRect& where)
{
    auto* box = new QTextEdit(parent);
    box->setObjectName(QString::number(id));
    box->setAcceptRichText(false);  // pasted markup arrives as its text
    box->setGeometry(where);
    return box;
}

QTextCharFormat plain(const QColor& colour)
{
    // Weight, italic and underline are set outright, so inserted text does not take them over from
    // the text before it.
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    return format;
}

}  // namespace

CTextParlone::CTextParlone(QWidget* parent) : CBkDialog(parent)
{
    SkinDialog(this, kTemplate);
    const int w = DluX(kTemplateWidth), h = DluY(kTemplateHeight);
    setFixedSize(w, h);
    const int inner = w - 2 * kEdge;
    StaticText(this, "697", Text(kSection, "STATIC_TITLE"), QRect(kEdge, 8, inner, 22), kTitlePixels);
    const int button_top = h - 10 - 28;
    const int input_height = 60;
    history_ = text_box(this, 346, QRect(kEdge, 36, inner, button_top - 36 - input_height - 16));
    history_->setReadOnly(true);
    input_ = text_box(this, 354, QRect(kEdge, button_top - input_height - 8, inner, input_height));
    // The filter sees the input's keys before the box does, which lets Enter send instead of
    // breaking the line.
    input_->installEventFilter(this);
    const int bw = 80;
    send_ = TextButton(this, 538, Text(kSection, "BTN_SEND"), QRect(w - kEdge - 2 * bw - 8, button_top, bw, 28));
    auto* close = TextButton(this, 537, Text(kSection, "BTN_CLOSE"), QRect(w - kEdge - bw, button_top, bw, 28));
    connect(send_, &QPushButton::clicked, this, &CTextParlone::sendTextChat);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(input_, &QTextEdit::textChanged, this, &CTextParlone::update_send_button);
    update_send_button();
}

std::string CTextParlone::InputText() const { return input_->toPlainText().toStdString(); }

void CTextParlone::AppendMessage(const std::string& header, const std::string& text, int alert, int clear_input,
                                 int outgoing)
{
    // A cursor of its own writes at the end without moving the agent's caret or selection, and
    // works although the box is read-only.
    QTextCursor cursor(history_->document());
    cursor.movePosition(QTextCursor::End);
    const bool empty = history_->document()->blockCount() == 1 && history_->document()->isEmpty();
    // An alert outranks the direction, so an outgoing alert is red, not green.
    const QColor colour = alert ? kAlert : outgoing ? kOutgoing : kIncoming;
    QString head = QString::fromStdString(header);
    cursor.insertText(empty ? head + "\n" : "\n" + head, plain(colour));
    cursor.insertText(QString::fromStdString(text) + "\n", plain(kText));
    QScrollBar* bar = history_->verticalScrollBar();
    if (bar->maximum() > bar->minimum()) bar->setValue(bar->maximum());
    if (clear_input) {
        input_->clear();
        input_->setFocus();
    }
    update_send_button();
}

// Only truly empty input disables the button. Spaces alone enable it, and SendTextChat drops them
// after trimming.
void CTextParlone::update_send_button() { send_->setEnabled(!input_->toPlainText().isEmpty()); }

// Enter sends the input; Ctrl+Enter starts a new line at its end.
bool CTextParlone::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != input_ || event->type() != QEvent::KeyPress) return CBkDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & Qt::ControlModifier) {
        QTextCursor end(input_->document());
        end.movePosition(QTextCursor::End);
        end.insertText("\n");
        input_->setTextCursor(end);
    } else if (!input_->toPlainText().isEmpty()) {
        emit sendTextChat();
    }
    // Enter is consumed even when the input is empty, so the box never adds a line break of its
    // own.
    return true;
}

bool SendTextChat(CTextParlone& chat, IAgentPanel& panel, const std::string& own_name, const message_box& box)
{
    // Trims first, then indents the following lines by one space: "a\nb" is sent as "a\n b".
    const std::string text = QString::fromStdString(chat.InputText()).trimmed().replace("\n", "\n ").toStdString();
    if (text.empty()) return false;
    const auto tell = [&box](const char* title, const std::string& body) {
        if (box) box(BoxText(title), body, 0);
    };
    // Counts the bytes after the indenting, and a text of exactly kMaxChatBytes is already
    // refused. The typed text stays in the input, as it does when the panel refuses it.
    if (PlatformByteCount(text) >= kMaxChatBytes) {
        tell("STRING_WARN", BoxText("STRING_CONTENT_TOO_LONG"));
        return false;
    }
    if (!panel.ActionSendChat(text)) {
        tell("STRING_TIPS", Text("TelephonyCommands", "STRING_NOT_SERVED").toStdString());
        return false;
    }
    // Reached only once the panel has accepted the text; this call shows it as outgoing and clears
    // the input.
    chat.AppendMessage(own_name + ":", text, 0, 1, 1);
    return true;
}
