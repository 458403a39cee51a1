#pragma once
// Where the main window's pictures come from: the language package's folders (the images the windows
// name, "CMainFrame/拨号1.bmp"), the program's own pictures by number (folder "res" of the package),
// and pictures drawn here when the package has none, so that the tray always has an icon.

#include <QImage>

#include <string>

QImage PackageImage(const std::string& folder, const std::string& name);  // null when missing
QImage ProgramImage(int id);                                               // null when missing
QImage LampImage(const std::string& name);                                 // "lamp_*.bmp" of "CMainFrame"
// Tray icons 271 (normal), 291 and 292 (attention); a drawn disc when the package has none.
QImage TrayImage(int id);
