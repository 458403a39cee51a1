#pragma once
// The small windows around the wizard: the read-only text box, the waiting dialog and the readme dialog.

#include <QDialog>
#include <QPlainTextEdit>

class QLabel;

namespace UIExt {

// Text that can be read, scrolled and selected, never changed: typing, Backspace, Delete, pasting and
// the context menu do nothing; Enter and Escape reach the window's default and close buttons.
class CReadOnlyEdit : public QPlainTextEdit {
public:
    explicit CReadOnlyEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace UIExt

// Shown while the install finishes or rolls back; no caption, centred on its owner.
class CDlgWaitting : public QDialog {
public:
    explicit CDlgWaitting(QWidget* parent = nullptr);
    void SetText(const QString& text);
    QString Text() const;
    // The work it shows cannot be stopped: Escape and the window's close leave the box up (its owner
    // hides it when the work has ended).
    void reject() override {}

private:
    QLabel* text_;
};

class CReadmeDlg : public QDialog {
public:
    explicit CReadmeDlg(QWidget* parent = nullptr);
    void SetReadme(const QString& text);
    UIExt::CReadOnlyEdit* Edit() const { return edit_; }

private:
    UIExt::CReadOnlyEdit* edit_;
};

#include <QMessageBox>

QString InstallerQText(const char* key);
// A message box whose buttons speak the package's language, each with its key shown (Y, N, R, I, A,
// also with Alt); Escape gives its No, Abort or OK. Answers the button clicked.
QMessageBox::StandardButton AskBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
