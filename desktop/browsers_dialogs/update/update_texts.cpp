#include "desktop/browsers_dialogs/update/update_texts.h"

#include "desktop/controls/DesktopTexts.h"

#include <QPushButton>

namespace update_texts {

namespace {
constexpr const char* kPublic = "PUBLIC";
}

QString Text(const char* section, const char* key)
{
    return QString::fromStdString(GetDesktopString(section, key));
}

bool Ask(const QString& text, const QString& caption, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(Text(kPublic, "IDYES"));
    box.button(QMessageBox::No)->setText(Text(kPublic, "IDNO"));
    return box.exec() == QMessageBox::Yes;
}

void Tell(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, Text("CMyMsgBoxDlg", "STRING_ERROR"), text, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(Text(kPublic, "IDOK"));
    box.exec();
}

}  // namespace update_texts
