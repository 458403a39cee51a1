/*
 * Shows recognised speech as a transcript and lets the agent choose what the recogniser gets:
 * which sides of the call, the transport and the pause length. The constructor lays out the
 * controls and sends the opening choices; after that each click sends its own command through the
 * panel. Results come in through AppendResult, which puts each one at the end of the transcript,
 * coloured and aligned by speaker.
 */
#include "desktop/browsers_dialogs/dialogs/CConvertVoiceTextDlg.h"

#include "desktop/browsers_dialogs/dialogs/AgentPanel.h"
#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/browsers_dialogs/dialogs/SpeechResult.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

using namespace call_dialogs;

namespace {

constexpr const char* kSection = "CConvertVoiceTextDlg";
// The template size is in dialog units and goes through DluX and DluY; the edge and the row height
// below are used as pixels.
constexpr int kTemplateWidth = 318, kTemplateHeight = 228;
constexpr int kEdge = 12, kRowHeight = 22;

// One radio button: its id serves as object name and as key in radios_, and a click sends the
// command with the value.
struct radio_row {
    int id;
    const char* caption;
    const char* command;
    const char* value;
};
constexpr radio_row kTransports[] = {{1021, "udp", kSetAudioTransfer, "udp"}, {1022, "tcp", kSetAudioTransfer, "tcp"}};
constexpr radio_row kPauses[] = {{1013, "0.5s", kSetCutTime, "500"}, {1014, "1s", kSetCutTime, "1000"}, {1015, "2s+", kSetCutTime, "2000"}};
// These ids must fit the values the constructor sends at the start: 1022 is the row with "tcp" and
// 1014 the row with "1000".
constexpr int kOpeningTransport = 1022, kOpeningPause = 1014;

// Each role that can be appended needs a colour here, because the lookup with at() throws for a
// missing one.
const std::map<SpeechRole, QColor> kRoleColours = {
    {SpeechRole::agent, QColor(230, 0, 0)}, {SpeechRole::customer, QColor(0, 0, 230)}, {SpeechRole::other, QColor(6, 150, 6)}};

}  // namespace

// The rows are placed from left to right with a running x and y, so the order of the calls is the
// order on screen. The transcript comes after them because it takes the height they leave.
CConvertVoiceTextDlg::CConvertVoiceTextDlg(IAgentPanel& panel, QWidget* parent) : CBkDialog(parent), panel_(panel)
{
    SkinDialog(this, kTemplate);
    const int w = DluX(kTemplateWidth), h = DluY(kTemplateHeight);
    setFixedSize(w, h);
    StaticText(this, "1017", Text(kSection, "STATIC_TITLE"), QRect(kEdge, 8, w - 2 * kEdge - 30, 22), kTitlePixels);
    auto* hide_button = TextButton(this, 1016, "X", QRect(w - kEdge - 24, 6, 24, 24));
    // The button hides the window and does not close it, so the transcript and the choices are
    // still there when it is shown again.
    connect(hide_button, &QPushButton::clicked, this, &QWidget::hide);
    // The choices in rows: sides, transport, pause; a group that does not fit starts the next row.
    int x = kEdge, y = 38;
    // Moves to the start of the next row, 26 pixels down, when the given width would pass the
    // right edge; otherwise nothing changes.
    const auto room_for = [&](int width) {
        if (x + width <= w - kEdge) return;
        x = kEdge;
        y += kRowHeight + 4;
    };
    const auto label = [&](const char* id, const char* key, int group_width) {
        const QString text = Text(kSection, key);
        const int width = fontMetrics().horizontalAdvance(text) + 6;
        // The label asks for room for itself and its group together, so a caption is not left at
        // the end of one row with its buttons on the next.
        room_for(width + group_width);
        StaticText(this, id, text, QRect(x, y, width, kRowHeight));
        x += width;
    };
    const auto side = [&](int id, const char* key) {
        auto* box = new QCheckBox(Text(kSection, key), this);
        box->setObjectName(QString::number(id));
        box->adjustSize();
        box->setGeometry(x, y, box->width(), kRowHeight);
        x += box->width() + 6;
        // The clicked signal comes from the user and not from setChecked, so setting the marks
        // further down sends nothing by itself.
        connect(box, &QCheckBox::clicked, this, &CConvertVoiceTextDlg::ChangeEngineState);
        return box;
    };
    const auto width_of = [&](const auto& rows) {
        int width = 0;
        // Buttons made just for measuring give the width before the real ones are placed. The 4 is
        // the same gap that the placing below leaves after each button.
        for (const radio_row& r : rows) width += QRadioButton(r.caption).sizeHint().width() + 4;
        return width;
    };
    const auto radios = [&](const auto& rows) {
        // Radio buttons of one parent exclude one another by default. A group for each row keeps a
        // choice of transport from clearing the choice of pause.
        auto* group = new QButtonGroup(this);
        for (const radio_row& r : rows) {
            auto* radio = new QRadioButton(r.caption, this);
            radio->setObjectName(QString::number(r.id));
            radio->adjustSize();
            radio->setGeometry(x, y, radio->width(), kRowHeight);
            x += radio->width() + 4;
            group->addButton(radio);
            radios_[r.id] = radio;
            connect(radio, &QRadioButton::clicked, this, [this, r] { send(r.command, r.value); });
        }
        x += 12;
    };
    // The sides begin the first row, so no width is reserved for their boxes.
    label("sides_label", "STATIC_SIDES", 0);
    agent_ = side(1019, "CHECK_AGENT");
    customer_ = side(1020, "CHECK_CUSTOMER");
    x += 12;
    label("transport_label", "STATIC_TRANSPORT", width_of(kTransports));
    radios(kTransports);
    label("pause_label", "STATIC_PAUSE", width_of(kPauses));
    radios(kPauses);
    transcript_ = new QTextEdit(this);
    transcript_->setObjectName("1018");
    transcript_->setReadOnly(true);
    transcript_->setAcceptRichText(false);
    transcript_->setAlignment(Qt::AlignRight);
    // The top follows from the last row used, so the field gets smaller when the choices wrapped
    // onto more rows.
    transcript_->setGeometry(kEdge, y + kRowHeight + 8, w - 2 * kEdge, h - (y + kRowHeight + 8) - kEdge);

    // The boxes must show the stored states before ChangeEngineState runs at the end, since it
    // reads the boxes back into those states.
    agent_->setChecked(agent_state_);
    customer_->setChecked(customer_state_);
    // The marks show what goes to the service.
    radios_.at(kOpeningTransport)->setChecked(true);
    // Setting the mark raises no click, so the command has to be sent here as well.
    send(kSetAudioTransfer, "tcp");
    radios_.at(kOpeningPause)->setChecked(true);
    send(kSetCutTime, "1000");
    ChangeEngineState();
}

void CConvertVoiceTextDlg::send(const char* name, const std::string& value) { panel_.ActionSendCmd(name, value); }

// Both sides travel in one command, so a click on either box sends the state of the two together.
void CConvertVoiceTextDlg::ChangeEngineState()
{
    agent_state_ = agent_->isChecked();
    customer_state_ = customer_->isChecked();
    send(kChangeState, EngineState(agent_state_, customer_state_));
}

void CConvertVoiceTextDlg::AppendResult(const std::string& text)
{
    const std::optional<SpeechResult> result = ParseSpeechResult(text);
    // A text that does not parse leaves the transcript as it was.
    if (!result) return;
    QTextDocument* document = transcript_->document();
    // Asked before the insertion, because it decides whether the new piece has to be parted from
    // an earlier one. An empty Qt document still has one block.
    const bool empty = document->blockCount() == 1 && document->isEmpty();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // The end before the insertion marks where the new piece begins, so that it can be selected
    // afterwards.
    const int start = cursor.position();
    // The two known speakers under the window's own words for them; any other role as it came.
    SpeechResult shown = *result;
    if (shown.kind != SpeechRole::other)
        shown.role = Text(kSection, shown.kind == SpeechRole::agent ? "CHECK_AGENT" : "CHECK_CUSTOMER").toStdString();
    // The speaker's name is replaced in the copy alone; colour and alignment go by the kind of the
    // parsed result.
    cursor.insertText(QString::fromStdString(TranscriptPiece(shown, empty)));
    // The new line that parts it from the last result keeps that result's look.
    cursor.setPosition(empty ? start : start + 1);
    // The selection now runs from the first character of the new piece to the end. If the old text
    // ended at position 10, the new line is at 10 and the selection starts at 11.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextCharFormat look;
    look.setForeground(kRoleColours.at(result->kind));
    // Merging changes just the properties set in the format. A customer's text therefore gets its
    // colour and keeps its weight, slant and underline, while the others are set to plain.
    if (result->kind != SpeechRole::customer) {
        look.setFontWeight(QFont::Normal);
        look.setFontItalic(false);
        look.setFontUnderline(false);
    }
    cursor.mergeCharFormat(look);
    QTextBlockFormat block;
    block.setAlignment(result->kind == SpeechRole::agent      ? Qt::AlignRight
                       : result->kind == SpeechRole::customer ? Qt::AlignLeft
                                                              : Qt::AlignHCenter);
    // The block format reaches the paragraphs the selection touches. As it starts after the new
    // line, the previous result keeps its alignment.
    cursor.mergeBlockFormat(block);
    QScrollBar* bar = transcript_->verticalScrollBar();
    // While the text still fits the field there is nothing to scroll; after that the newest result
    // is brought into view.
    if (bar->maximum() > bar->minimum()) bar->setValue(bar->maximum());
}

// Enter is swallowed before the base class sees it, because a QDialog presses its default button
// on that key.
void CConvertVoiceTextDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing; Escape is the dialog's Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    CBkDialog::keyPressEvent(event);
}
