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

QMessageBox::StandardButton AskBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Retry, "Retry"}, {QMessageBox::Ignore, "Ignore"}, {QMessageBox::Abort, "Abort"},
        {QMessageBox::Yes, "Yes"},     {QMessageBox::No, "No"},         {QMessageBox::Ok, "OK"}};
    for (const auto& [button, key] : names)
        if (QAbstractButton* b = box.button(button)) b->setText(InstallerQText(key));
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
}

namespace UIExt {

CReadOnlyEdit::CReadOnlyEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
}

void CReadOnlyEdit::keyPressEvent(QKeyEvent* event)
{
    const bool changes = !event->text().isEmpty() || event->key() == Qt::Key_Delete ||
                         event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Paste) ||
                         event->matches(QKeySequence::Cut);
    if (changes && !event->matches(QKeySequence::Copy) && !event->matches(QKeySequence::SelectAll)) return;
    QPlainTextEdit::keyPressEvent(event);
}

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
