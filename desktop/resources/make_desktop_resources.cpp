// Builds the desktop's language packages and skin files from the texts in this folder: the images are
// drawn here, so every picture the desktop ships is the project's own.
//   make_desktop_resources <out dir> <English language.ini> <Chinese language.ini> <resource.xml>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <minizip/zip.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Entry {
    std::string name;
    QByteArray bytes;
};

QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A banner without alpha: a vertical blend from top to bottom with a light rule near the foot.
QImage Banner(int width, int height, QColor top, QColor bottom)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient blend(0, 0, 0, height);
    blend.setColorAt(0, top);
    blend.setColorAt(1, bottom);
    painter.fillRect(image.rect(), blend);
    painter.fillRect(0, height - 3, width, 1, QColor(255, 255, 255, 160));
    return image;
}

// A round lamp on a transparent ground, with a soft rim of partial alpha.
QImage Lamp(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    painter.setBrush(QColor(255, 255, 255, 128));
    painter.drawEllipse(QRectF(size * 0.25, size * 0.2, size * 0.3, size * 0.25));
    return image;
}

// A rounded button face on a transparent ground.
QImage Button(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(130), 1));
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 4, 4);
    return image;
}

// A figure of a person: the agent symbol.
QImage Person(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(size * 0.32, size * 0.1, size * 0.36, size * 0.36));
    QPainterPath body;
    body.addRoundedRect(QRectF(size * 0.15, size * 0.52, size * 0.7, size * 0.4), size * 0.15, size * 0.15);
    painter.drawPath(body);
    return image;
}

std::vector<Entry> PackageImages()
{
    const QColor blue(31, 95, 191), green(46, 158, 79), orange(230, 140, 30), grey(107, 116, 133);
    return {
        {"CloginDlg/login_banner.bmp", Encode(Banner(400, 80, blue.lighter(140), blue), "BMP")},
        {"public/button_normal.bmp", Encode(Button(72, 26, QColor(242, 244, 247)), "PNG")},
        {"public/button_hover.bmp", Encode(Button(72, 26, QColor(220, 232, 250)), "PNG")},
        {"CMainFrame/lamp_idle.bmp", Encode(Lamp(16, green), "PNG")},
        {"CMainFrame/lamp_来电振铃.bmp", Encode(Lamp(16, orange), "PNG")},
        {"CLoginSettingsDlg/settings_banner.bmp", Encode(Banner(360, 48, grey.lighter(150), grey), "BMP")},
        {"COutDialAgentDlg/agent.bmp", Encode(Person(32, blue), "PNG")},
        {"UpdateTipsPage/update_banner.bmp", Encode(Banner(480, 60, green.lighter(150), green), "BMP")},
    };
}

bool WriteZip(const QString& path, const std::vector<Entry>& entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <out dir> <en language.ini> <zh language.ini> <resource.xml>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QByteArray english = ReadAll(argv[2]), chinese = ReadAll(argv[3]), skin = ReadAll(argv[4]);
    if (english.isEmpty() || chinese.isEmpty() || skin.isEmpty() || !QDir().mkpath(out + "/skin")) {
        std::fprintf(stderr, "make_desktop_resources: cannot read the sources or make %s\n", argv[1]);
        return 1;
    }
    std::vector<Entry> en = PackageImages(), cn = PackageImages();
    en.push_back({"language.ini", english});
    cn.push_back({"language.ini", chinese});
    const bool ok = WriteZip(out + "/resource_en.zip", en) && WriteZip(out + "/resource_cn.zip", cn) &&
                    WriteFile(out + "/resource.xml", skin) &&
                    Banner(640, 32, QColor(79, 134, 217), QColor(31, 95, 191)).save(out + "/skin/FrameTitleBg.png") &&
                    Banner(480, 300, QColor(240, 244, 250), QColor(200, 214, 235)).save(out + "/skin/UpdateBg.png") &&
                    Person(64, QColor(31, 95, 191)).save(out + "/skin/Main.png");
    if (!ok) std::fprintf(stderr, "make_desktop_resources: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
