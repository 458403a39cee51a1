#include "desktop/browsers_dialogs/update/update_texts.h"

#include "desktop/controls/DesktopTexts.h"

#include <QApplication>
#include <QPushButton>

namespace update_texts {

namespace {
constexpr const char* kPublic = "PUBLIC";
}

QString Text(const char* section, const char* key)
{
    return QString::fromStdString(GetDesktopString(section, key));
}

// A box belongs to the wizard that asks: a window manager keeps it above the wizard, where the keys go.
bool Ask(const QString& text, const QString& caption, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, QApplication::activeModalWidget());
    box.button(QMessageBox::Yes)->setText(Text(kPublic, "IDYES"));
    box.button(QMessageBox::No)->setText(Text(kPublic, "IDNO"));
    return box.exec() == QMessageBox::Yes;
}

void Tell(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, Text("CMyMsgBoxDlg", "STRING_ERROR"), text, QMessageBox::Ok,
                    QApplication::activeModalWidget());
    box.button(QMessageBox::Ok)->setText(Text(kPublic, "IDOK"));
    box.exec();
}

}  // namespace update_texts
