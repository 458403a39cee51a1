// Builds the desktop's language packages and skin: the texts come from language/, the images are the
// SVG drawings under skin-src/, rendered at the size their own width and height give (see
// skin-src/README.md for where each drawing goes).
//   make_desktop_resources <out dir> <en language.ini> <zh language.ini> <resource.xml> <skin-src dir>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <minizip/zip.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Drawings under this folder of skin-src are the program folder's skin files; all others are package images.
const QString kSkinFolder = QStringLiteral("skin");
const QString kSkinExtension = QStringLiteral(".png");
const QString kPackageExtension = QStringLiteral(".bmp");

struct Entry {
    std::string name;
    QByteArray bytes;
};

// The drawing at its own pixel size on a transparent ground; a null image when it is no valid SVG.
QImage Render(const QString& svgPath)
{
    QSvgRenderer renderer(svgPath);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty()) return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool WriteZip(const QString& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        // Bit 11: the entry names are UTF-8 (many of them are Chinese).
        ok = ok && zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                           nullptr, 0, 0, 1 << 11, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, entry.bytes.constData(), static_cast<unsigned>(entry.bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

QByteArray ReadAll(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Renders every drawing: package images into `images`, skin files straight into <out>/skin.
bool RenderSkin(const QString& sourceDir, const QString& out, std::vector<Entry>& images)
{
    const QDir root(sourceDir);
    QDirIterator it(sourceDir, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext()) paths << it.next();
    paths.sort();  // the same packages from the same sources
    for (const QString& path : paths) {
        const QString relative = root.relativeFilePath(path);
        const QString stem = relative.left(relative.size() - 4);
        const QImage image = Render(path);
        if (image.isNull()) {
            std::fprintf(stderr, "make_desktop_resources: %s is no drawing with a width and a height\n",
                         qPrintable(relative));
            return false;
        }
        if (relative.startsWith(kSkinFolder + '/')) {
            if (!image.save(out + '/' + stem + kSkinExtension)) return false;
        } else {
            images.push_back({(stem + kPackageExtension).toStdString(), Png(image)});
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <out dir> <en language.ini> <zh language.ini> <resource.xml> <skin-src dir>\n",
                     argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QByteArray english = ReadAll(argv[2]), chinese = ReadAll(argv[3]), skin = ReadAll(argv[4]);
    if (english.isEmpty() || chinese.isEmpty() || skin.isEmpty() || !QDir().mkpath(out + '/' + kSkinFolder)) {
        std::fprintf(stderr, "make_desktop_resources: cannot read the sources or make %s\n", argv[1]);
        return 1;
    }
    std::vector<Entry> images;
    if (!RenderSkin(QString::fromLocal8Bit(argv[5]), out, images)) return 1;
    std::vector<Entry> en = images, cn = images;
    en.push_back({"language.ini", english});
    cn.push_back({"language.ini", chinese});
    const bool ok = WriteZip(out + "/resource_en.zip", en) && WriteZip(out + "/resource_cn.zip", cn) &&
                    WriteFile(out + "/resource.xml", skin);
    if (!ok) std::fprintf(stderr, "make_desktop_resources: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
