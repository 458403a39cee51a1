/*
 * Builds the installer's message box, read-only text box, waiting box and readme dialog from Qt
 * widgets, with captions looked up by key through InstallerQText. AskBox blocks until it is
 * answered, while the two dialogs are only put together here and shown by whoever creates them.
 * CReadmeDlg holds its text in a CReadOnlyEdit, which filters keys before the base class sees
 * them.
 */
#include "installer/ui/SmallDialogs.h"

#include "installer/model/InstallTexts.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString InstallerQText(const char* key) { return QString::fromStdString(InstallerText(key)); }

namespace {

// A caption with its key shown: "&Yes" where the caption starts with the letter, otherwise the letter
// behind it, "是(&Y)", as Chinese Windows boxes have it. A caption that names its own key stays.
QString WithKey(const QString& caption, QChar letter)
{
    // A caption that already holds an ampersand would otherwise end up with two keys.
    if (letter.isNull() || caption.contains('&')) return caption;
    // The match ignores case: with R, "retry" becomes "&retry", while "Again" falls through to
    // "Again(&R)".
    if (caption.startsWith(letter, Qt::CaseInsensitive)) return '&' + caption;
    return caption + "(&" + letter + ')';
}

}  // namespace

QMessageBox::StandardButton AskBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // OK has no letter: Enter and Escape answer it.
    const struct {
        QMessageBox::StandardButton button;
        const char* key;
        char letter;
    } names[] = {{QMessageBox::Retry, "Retry", 'R'}, {QMessageBox::Ignore, "Ignore", 'I'},
                 {QMessageBox::Abort, "Abort", 'A'}, {QMessageBox::Yes, "Yes", 'Y'},
                 {QMessageBox::No, "No", 'N'},       {QMessageBox::Ok, "OK", '\0'}};
    // The box returns null for a button it was not given, so the whole table can be walked each
    // time. A button outside the table keeps Qt's own caption.
    for (const auto& [button, key, letter] : names)
        if (QAbstractButton* b = box.button(button)) b->setText(WithKey(InstallerQText(key), QChar(letter)));
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    box.exec();
    // Qt counts Escape as a click on the escape button it detects, so a box with Yes and No then
    // answers No.
    return box.standardButton(box.clickedButton());
}

namespace UIExt {

CReadOnlyEdit::CReadOnlyEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and would overwrite these.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
}

void CReadOnlyEdit::keyPressEvent(QKeyEvent* event)
{
    // Only what would type is swallowed: Enter, Escape and Tab go on to the window's buttons.
    const bool types = !event->text().isEmpty() && event->text().front().isPrint();
    // Backspace and Delete are named by key because the text they carry is not printable. Ctrl+C
    // carries no printable text either, so copying still reaches the base class.
    const bool changes = types || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace ||
                         event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    // The event stays accepted, so a swallowed key does not travel on to the parent widget.
    if (changes) return;
    QPlainTextEdit::keyPressEvent(event);
}

// Accepting without opening a menu also keeps the event from being passed to the parent.
void CReadOnlyEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace UIExt

CDlgWaitting::CDlgWaitting(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("135");
    text_ = new QLabel(InstallerQText("WaitDlgContent"), this);
    text_->setObjectName("1012");
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    // Without a caption the dialog draws its own edge.
    auto* edge = new QFrame(this);
    edge->setFrameShape(QFrame::Box);
    auto* inner = new QVBoxLayout(edge);
    inner->setContentsMargins(18, 24, 18, 24);
    inner->addWidget(text_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edge);
    // Only a minimum: SetText may bring a longer text, and the wrapped label then needs more
    // height.
    setMinimumSize(360, 90);
}

void CDlgWaitting::SetText(const QString& text) { text_->setText(text); }
QString CDlgWaitting::Text() const { return text_->text(); }

CReadmeDlg::CReadmeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("132");
    setWindowTitle(InstallerQText("ReadmeTitle"));
    edit_ = new UIExt::CReadOnlyEdit(this);
    edit_->setObjectName("1009");
    auto* close = new QPushButton(InstallerQText("Close"), this);
    close->setObjectName("1");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    resize(640, 520);
}

void CReadmeDlg::SetReadme(const QString& text) { edit_->setPlainText(text); }
