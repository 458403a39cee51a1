/*
 * Pictures are looked up in the package first, and a missing one comes back as a null QImage,
 * except for the tray, which falls back to a painted disc.
 */
#include "desktop/shell/frame/FrameImages.h"

#include "desktop/browsers_dialogs/dialogs/DialogKit.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/ResourceLoader.h"

#include <QPainter>

namespace {

constexpr int kTraySize = 32;

QColor tray_colour(int id)
{
    switch (id) {
    case 291: return QColor(0xD2, 0x99, 0x22);
    case 292: return QColor(0x2D, 0xA4, 0x4E);
    default: return QColor(0x1F, 0x6F, 0xEB);
    }
}

}  // namespace

QImage PackageImage(const std::string& folder, const std::string& name)
{
    // The loader answers with a pointer that may be null; callers get a QImage by value and test
    // isNull() instead.
    const QImage* image = ResourceLoader::GetInstance().GetBitmap(folder, name);
    return image ? *image : QImage();
}

QImage ProgramImage(int id)
{
    return call_dialogs::ProgramImage(id);
}

QImage LampImage(const std::string& name)
{
    return PackageImage("CMainFrame", name);
}

QImage TrayImage(int id)
{
    const QImage packaged = ProgramImage(id);
    if (!packaged.isNull()) return packaged;
    QImage disc(kTraySize, kTraySize, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tray_colour(id));
    // The disc spans 2 to 30 of the 32 pixels, leaving a clear edge. The white circle and the bar
    // below it are both centred on x 16.
    p.drawEllipse(QRectF(2, 2, kTraySize - 4, kTraySize - 4));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(11, 8, 10, 10));
    p.drawRoundedRect(QRectF(8, 19, 16, 7), 3, 3);
    return disc;
}
