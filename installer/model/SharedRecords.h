#pragma once
// The registry records the products share, by their keys and names: the shared components' counts and
// the names every product writes alike.

constexpr const char* kCommonKey = "SOFTWARE\\orvantel\\common";
// The value of a shared-component key that counts the installed products using it.
constexpr const char* kReferenceValue = "reference";

// Names every product writes alike: the link protocol (its registry keys, the handler launcher and the
// handler's line in mimeapps.list) and the folder list "path.xml". Each is counted like a shared
// component, in the record "SOFTWARE\orvantel\common\<name>" (its path: the file it names), so that
// only the last product's uninstall or rollback takes it away; the first product's record keeps the
// user's own handler ("earlier") and its list, to give it back then. Each product's key notes, under the
// same name, what the name points at for that product (its handler program, its folder), so that a
// product that leaves can hand the name on to one still installed.
constexpr const char* kProductsKey = "SOFTWARE\\orvantel";
constexpr const char* kUninstaller = "uninst";  // the uninstaller all products share, and its record
// Where products keep their uninstall entries: each names the shared uninstaller as its program, so the
// uninstaller is held by every product whose entry names it, whatever its journals and its count say.
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kUninstallCommandValue = "UninstallString";
constexpr const char* kUninstallerFolder = "uninst001";  // in {WindowsDir}
constexpr const char* kUrlProtocol = "ipcccall";
constexpr const char* kPathList = "path.xml";
constexpr const char* kUrlMimeType = "x-scheme-handler/ipcccall";
constexpr const char* kUrlHandlerFile = "orvantel-ipcccall.desktop";
constexpr const char* kEarlierHandlerValue = "earlier";
constexpr const char* kMimeListValue = "list";  // the mimeapps.list that holds the handler's line
