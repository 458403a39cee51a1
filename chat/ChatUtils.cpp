/*
 * Holds stateless helpers for text, folders, file names, message codes and picture formats, plus
 * an unzipper and a thin wrapper over a pugixml document. Message codes are parsed in steps:
 * GetFaceCodeIndex takes what GetCodeArgument cuts out and checks it with IsAllDigits before
 * converting it. UnzipToFolder puts an entry through SafeEntryName and IsLink before it touches
 * the disk. FaceConfigXml needs a successful Load first; the nodes it hands out belong to its
 * document, so they must not be used after a later Load or Release.
 */
#include "chat/ChatUtils.h"

#include "platform/file_streams.h"
#include "platform/files.h"
#include "platform/zip_archive.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace parlone {

QString AnsiToWide(const std::string& text) { return QString::fromStdString(text); }
std::string WideToAnsi(const QString& text) { return text.toStdString(); }
QString Utf8ToWide(const std::string& text) { return QString::fromStdString(text); }
std::string WideToUtf8(const QString& text) { return text.toStdString(); }

QString GetHostDirectory()
{
    // Worked out once, on the first call; "/opt/app/host" gives "/opt/app/".
    static const QString directory = [] {
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return program.left(program.lastIndexOf('/') + 1);
    }();
    return directory;
}

QString GetLibraryDirectory()
{
    // dladdr finds the module that holds this function's own address, which is the library even
    // when another program loaded it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&GetLibraryDirectory), &info) == 0 || !info.dli_fname)
        return GetHostDirectory();
    const QString library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
    return library.left(library.lastIndexOf('/') + 1);
}

QString GetWorkingDirectory()
{
    // Read anew on each call, since the process can change its current folder; only the root
    // already ends in "/".
    QString directory = QDir::currentPath();
    if (!directory.endsWith('/'))
        directory += '/';
    return directory;
}

bool CreateDirectoryTree(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    // The result of mkpath is not used: the check after it decides, so a folder that someone else
    // made meanwhile also counts.
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

QString GetFileTitle(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString name = path;
    name.replace('\\', '/');
    name = name.mid(name.lastIndexOf('/') + 1);
    // Cuts at the first dot, so "C:\pics\a.tar.gz" gives "a" and ".png" gives an empty title.
    const int dot = name.indexOf('.');
    return dot < 0 ? name : name.left(dot);
}

QString GetFileExtension(const QString& text)
{
    // Everything after the first dot, "tar.gz" for "a.tar.gz"; a text without a dot comes back
    // whole.
    const int dot = text.indexOf('.');
    return dot < 0 ? text : text.mid(dot + 1);
}

QString FormatClockTime(int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm:ss"));
}

bool IsAllDigits(const QString& text)
{
    for (QChar c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // An empty text also ends here as true, so callers that need a digit must test for emptiness
    // themselves.
    return true;
}

void DoubleSlashes(QString& text)
{
    // Changes the caller's text in place, and a second call doubles again: "a/b" becomes "a//b",
    // then "a////b".
    text.replace(QStringLiteral("/"), QStringLiteral("//"));
}

QString GetCodeArgument(const QString& text)
{
    const int open = text.indexOf(QStringLiteral("[\""));
    if (open < 0)
        return {};
    // For /f["12"] open is 2 and close is 6, which leaves the two characters from 4. A missing end
    // gives -1 and an empty argument gives open + 2, so one test refuses both.
    const int close = text.indexOf(QStringLiteral("\"]"), open + 2);
    if (close <= open + 2)
        return {};
    return text.mid(open + 2, close - open - 2);
}

int CodeEnd(const QString& text, int start)
{
    // Skips the slash and the letter; for /f["12"] at 0 the closing pair is found at 6 and the
    // result is 8.
    const int close = text.indexOf(QStringLiteral("\"]"), start + 2);
    return close < 0 ? -1 : close + 2;
}

int GetFaceCodeIndex(const QString& text)
{
    const QString argument = GetCodeArgument(text);
    if (argument.isEmpty() || !IsAllDigits(argument))
        return -1;
    return argument.toInt();
}

QString IntToText(int value) { return QString::number(value); }

int TextToInt(const QString& text)
{
    int end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    // Nine digits at most always fit an int. "12ab" gives 12, while "-5" has no leading digit and
    // gives 0.
    return text.left(std::min(end, 9)).toInt();
}

QByteArray GetEncoderFormat(const QString& extension)
{
    QString wanted = extension.toLower();
    if (wanted.startsWith('.'))
        wanted.remove(0, 1);
    // Both spellings are looked up as "jpg", so ".JPEG" and ".jpg" get the same answer.
    if (wanted == QLatin1String("jpeg"))
        wanted = QStringLiteral("jpg");
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        if (QString::fromLatin1(format).toLower() == wanted)
            return format.toLower() == "jpeg" ? QByteArray("jpg") : format.toLower();
    }
    return {};
}

namespace {

// A stored name that stays inside the target folder: relative, without "..", no backslashes.
bool SafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Compares whole pieces between slashes: "a/../b" is refused, "a..b" is not. A trailing slash
    // leaves an empty last piece, which passes.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool IsLink(const unz_file_info& info)
{
    // The upper 16 bits hold a Unix file mode only if the entry's host system is Unix, hence the
    // test of both.
    const unsigned long mode = info.external_fa >> 16;
    return (info.version >> 8) == 3 && (mode & 0170000) == 0120000;  // made on Unix, a symbolic link
}

}  // namespace

bool UnzipToFolder(const QString& archive, const QString& folder)
{
    unzFile zip = platform::open_zip_archive(QFile::encodeName(archive).toStdString());
    if (!zip)
        return false;
    const std::string base = QFile::encodeName(folder).toStdString() + "/";
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        unz_file_info info{};
        char name[1024] = {};
        // One byte less than the zeroed buffer is offered, so a longer name is cut but still ends
        // in a zero.
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        const std::string entry = name;
        if (!SafeEntryName(entry) || IsLink(info))
            continue;
        const std::string target = base + entry;
        // back() needs a non-empty name, which SafeEntryName has already ensured.
        if (entry.back() == '/') {
            QDir().mkpath(QString::fromStdString(target));
            continue;
        }
        // An archive may list a file without an entry for its folder, so the parent is made here.
        QDir().mkpath(QFileInfo(QString::fromStdString(target)).path());
        if (unzOpenCurrentFile(zip) != UNZ_OK)
            continue;
        platform::output_file out(target);
        char buffer[16384];
        // Zero marks the end of the entry and a negative value an error; both end the loop.
        for (int n = unzReadCurrentFile(zip, buffer, sizeof buffer); n > 0; n = unzReadCurrentFile(zip, buffer, sizeof buffer))
            out.write(buffer, n);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return true;
}

bool FaceConfigXml::Load(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    std::string text;
    if (platform::read_file(QFile::encodeName(path).toStdString(), text) != 0 ||
        !document_.load_buffer(text.data(), text.size())) {
        // A failed read or parse leaves an empty document, whereas a missing file returns earlier
        // and keeps the one loaded before.
        document_.reset();
        return false;
    }
    return true;
}

pugi::xml_node FaceConfigXml::Root() const
{
    // Without a faceconfig root this is a null node, on which pugixml's child and sibling calls
    // simply return null nodes again.
    return document_.select_node("/faceconfig").node();
}

pugi::xml_node FaceConfigXml::FirstFace(pugi::xml_node node)
{
    return node.child("face");
}

pugi::xml_node FaceConfigXml::NextFace(pugi::xml_node node)
{
    return node.next_sibling("face");
}

QString FaceConfigXml::Attribute(pugi::xml_node node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

}  // namespace parlone
