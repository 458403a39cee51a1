#pragma once
// What the call dialogs share: their texts and images, static texts and text buttons in one look,
// the message box they show, and dragging a dialog by its body.

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <string>

class CXPBitmapButton;
class CXPButton;
class QLabel;
class QWidget;

namespace call_dialogs {

// Title, text, with a Cancel button: 1 OK, 2 Cancel (ShowMyMsgBox by default).
using message_box = std::function<int(const std::string& title, const std::string& text, int with_cancel)>;
message_box DefaultMessageBox();

constexpr const char* kBoxSection = "CMyMsgBoxDlg";
constexpr int kBackground = 274;
constexpr int kTitlePixels = 15;

QString Text(const char* section, const char* key);
std::string BoxText(const char* key);
// The language package's image folder/name, null when it has none.
QImage PackageImage(const char* folder, const std::string& name);
// The program's picture by resource id: built in, else the package's folder "res"; null when missing.
QImage ProgramImage(int id);

// A static text drawn transparent, plain (no markup is interpreted); bold at title_pixels when given.
QLabel* StaticText(QWidget* parent, const QString& id, const QString& text, const QRect& where, int title_pixels = 0);
CXPButton* TextButton(QWidget* parent, int id, const QString& caption, const QRect& where);
// An image button with normal, hover and pressed images; the caption shows only while it has none.
CXPBitmapButton* ImageButton(QWidget* parent, int id, const QImage& normal, const QImage& hover, const QImage& pressed,
                             const QString& caption, const QRect& where);

// The dialog's skin background (bitmap 274) and its drag by any point of its body.
void SkinDialog(QWidget* dialog, int template_id);

}  // namespace call_dialogs
