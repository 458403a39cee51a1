#pragma once
// Small routines the library's threads and windows share: text conversions, folders, file-name
// pieces, clock text, the argument of the message codes, picture formats, unzipping and the face
// configuration's XML. Narrow texts are UTF-8 (the system's code page here); wide texts are QString.

#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace parlone {

QString AnsiToWide(const std::string& text);
std::string WideToAnsi(const QString& text);
QString Utf8ToWide(const std::string& text);
std::string WideToUtf8(const QString& text);

QString GetHostDirectory();      // the host program's folder, with a trailing "/"
QString GetLibraryDirectory();   // this library's own folder, with a trailing "/"
QString GetWorkingDirectory();   // the current folder, with a trailing "/"
bool CreateDirectoryTree(const QString& folder);

QString GetFileTitle(const QString& path);
QString GetFileExtension(const QString& text);
QString FormatClockTime(int64_t seconds);

bool IsAllDigits(const QString& text);
void DoubleSlashes(QString& text);
QString GetCodeArgument(const QString& text);
// One past the "\"]" that closes the code starting at `start` ("/" and its letter), or -1.
int CodeEnd(const QString& text, int start);
int GetFaceCodeIndex(const QString& text);
QString IntToText(int value);
int TextToInt(const QString& text);

// The image format that can write files with this extension (".png"), any case; empty when none.
QByteArray GetEncoderFormat(const QString& extension);

// Extracts every entry under the folder; entries with "..", absolute names or links are refused
// (the archive still counts as opened). False when the archive cannot be opened.
bool UnzipToFolder(const QString& archive, const QString& folder);

// The face configuration file's document.
class FaceConfigXml {
public:
    bool Load(const QString& path);
    pugi::xml_node Root() const;
    static pugi::xml_node FirstFace(pugi::xml_node node);
    static pugi::xml_node NextFace(pugi::xml_node node);
    static QString Attribute(pugi::xml_node node, const char* name);
    void Release() { document_.reset(); }

private:
    pugi::xml_document document_;
};

}  // namespace parlone
