#pragma once
// The kit's tests: one application, images of one colour, and screenshots under the build folder.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <string>

namespace kit_test {

inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "desktop_controls_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit it would go after Qt's own objects it still refers to.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline QImage solid(int w, int h, QRgb rgb)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(rgb);
    return image;
}

// What the widget shows now; also written to <build>/screenshots/<name>.png for people to look at.
inline QImage shot(QWidget& w, const std::string& name)
{
    const QImage image = w.grab().toImage();
    const QString dir = ORVANTEL_SCREENSHOTS_DIR;
    QDir().mkpath(dir);
    image.save(dir + "/" + QString::fromStdString(name) + ".png");
    return image;
}

inline QRgb rgb_at(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

}  // namespace kit_test
