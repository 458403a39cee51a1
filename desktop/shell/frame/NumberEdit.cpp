#include "desktop/shell/frame/NumberEdit.h"

#include "desktop/controls/DesktopTexts.h"

#include <QFocusEvent>

namespace {

const QColor kHintColour(201, 201, 201);
constexpr int kTextMargins = 2 * 2 + 2;  // the line edit's own margins and its cursor

}  // namespace

NumberEdit::NumberEdit(QWidget* parent) : QLineEdit(parent), number_colour_(palette().color(QPalette::Text))
{
    QFont f("Microsoft YaHei");
    f.setPixelSize(kFontPixels);
    f.setBold(true);
    setFont(f);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFrame(false);
    connect(this, &QLineEdit::textChanged, this, &NumberEdit::on_text);
    ShowPlaceholder();
}

bool NumberEdit::ShowsPlaceholder() const
{
    return text().toStdString() == NumberPlaceholder();
}

void NumberEdit::ShowPlaceholder()
{
    setText(QString::fromStdString(NumberPlaceholder()));
}

void NumberEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!ShowsPlaceholder()) return;
    clear();
    // A click, or the window putting the agent here, asks for the dialled numbers; Tab passes through,
    // and a window or pop-up handing the focus back asks for nothing.
    if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::OtherFocusReason) emit historyWanted();
}

// Leaving the edit within the window; another window taking the keyboard (the history list as it
// drops down) leaves it as it is.
void NumberEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (text().isEmpty()) ShowPlaceholder();
}

void NumberEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    on_text();
}

// The hint in grey (also when typed); the text at the largest size up to the edit's own that fits.
void NumberEdit::on_text()
{
    QPalette look = palette();
    look.setColor(QPalette::Text, ShowsPlaceholder() ? kHintColour : number_colour_);
    setPalette(look);
    QFont f = font();
    const int room = contentsRect().width() - kTextMargins;
    int pixels = kFontPixels;
    for (; pixels > kSmallestFontPixels; --pixels) {
        f.setPixelSize(pixels);
        if (QFontMetrics(f).horizontalAdvance(text()) <= room) break;
    }
    f.setPixelSize(pixels);
    if (f != font()) setFont(f);
}
