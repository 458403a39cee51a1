// Builds the installer's language packages: the text table and the two pictures, drawn here.
//   make_installer_packages <out dir> <English language.ini> <Chinese language.ini>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <minizip/zip.h>

#include <cstdio>
#include <string>

namespace {

// Encodes the picture in memory: the buffer writes straight into bytes, which is then the complete
// PNG file.
QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The full-screen background: a deep blue blend with soft bands.
QImage Background()
{
    // A new QImage holds undefined pixels, so the blend has to cover the whole rectangle before
    // anything else is drawn.
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient blend(0, 0, 0, 600);
    blend.setColorAt(0, QColor(22, 58, 112));
    blend.setColorAt(1, QColor(6, 20, 48));
    painter.fillRect(image.rect(), blend);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Each band is smaller, further left and slightly less transparent than the one before: from
    // centre (650, 520), radii 420 by 160 and alpha 4 to centre (490, 560), radii 220 by 80 and
    // alpha 8. Where they overlap the white adds up.
    for (int i = 0; i < 5; ++i) {
        painter.setBrush(QColor(255, 255, 255, 4 + i));
        painter.drawEllipse(QPointF(650 - i * 40, 520 + i * 10), 420 - i * 50, 160 - i * 20);
    }
    return image;
}

// The welcome picture: a headset over a blue panel.
QImage Welcome()
{
    QImage image(164, 314, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient blend(0, 0, 0, 314);
    blend.setColorAt(0, QColor(40, 96, 170));
    blend.setColorAt(1, QColor(14, 42, 90));
    painter.fillRect(image.rect(), blend);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(235, 242, 250), 9, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 180 *
    // 16 draws the upper half: from (127, 135) over (82, 90) to (37, 135). The two rounded boxes
    // below sit on these ends.
    painter.drawArc(QRectF(37, 90, 90, 90), 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(235, 242, 250));
    painter.drawRoundedRect(QRectF(28, 130, 22, 40), 8, 8);
    painter.drawRoundedRect(QRectF(114, 130, 22, 40), 8, 8);
    painter.setPen(QPen(QColor(235, 242, 250), 4, Qt::SolidLine, Qt::RoundCap));
    // The microphone arm starts at the lower edge of the left ear piece (130 + 40 = 170) and ends
    // at the dot drawn next.
    painter.drawLine(QPointF(46, 170), QPointF(72, 196));
    painter.setBrush(QColor(235, 242, 250));
    painter.drawEllipse(QPointF(76, 198), 6, 6);
    return image;
}

// Writes one compressed entry from memory; false as soon as opening, writing or closing it fails.
bool Add(zipFile zip, const char* name, const QByteArray& bytes)
{
    zip_fileinfo info{};
    return zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK &&
           zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
           zipCloseFileInZip(zip) == ZIP_OK;
}

// Packs one language. The text file is opened before the archive is created, so a missing text
// file leaves an existing package as it was.
bool Package(const std::string& path, const QString& texts)
{
    QFile file(texts);
    if (!file.open(QIODevice::ReadOnly)) return false;
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    // The picture entries are named .bmp but hold PNG data, so a reader has to go by the content
    // and not by the suffix.
    const bool ok = Add(zip, "language.ini", file.readAll()) && Add(zip, "Installer/install.bmp", Png(Welcome())) &&
                    Add(zip, "Installer/back.bmp", Png(Background()));
    // The archive is closed even when an entry failed, and a failing close makes the package fail
    // as well.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_installer_packages <out dir> <English texts> <Chinese texts>\n");
        return 2;
    }
    const std::string out = argv[1];
    // The English package is built first; when it fails, the Chinese one is not attempted.
    if (!Package(out + "/installer_en.zip", argv[2]) || !Package(out + "/installer_cn.zip", argv[3])) {
        std::fprintf(stderr, "make_installer_packages: cannot write the packages into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
