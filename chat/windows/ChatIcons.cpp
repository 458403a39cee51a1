/*
 * Paints the icons by hand on a transparent 40 by 40 pixmap: the pen is set up once, each case
 * adds its strokes in those coordinates, and the result comes back as a QIcon. Nothing is cached,
 * so each call draws again, and QPixmap needs a running QGuiApplication.
 */
#include "chat/windows/ChatIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace parlone {

QIcon ChatIconImage(ChatIcon icon)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x33, 0x66, 0xcc);
    p.setPen(QPen(blue, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // There is no default case, so a value outside the enumeration yields a fully transparent
    // icon.
    switch (icon) {
    case ChatIcon::AddFace:
    case ChatIcon::Face:
        p.setBrush(QColor(0xFF, 0xD2, 0x4A));
        p.drawEllipse(5, 5, 30, 30);
        p.drawPoint(15, 16);
        p.drawPoint(25, 16);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: 200
        // plus 140 ends at 340, so the arc sags around 270 and makes a smile.
        p.drawArc(12, 14, 16, 14, 200 * 16, 140 * 16);
        if (icon == ChatIcon::AddFace) {
            p.drawLine(32, 26, 32, 38);
            p.drawLine(26, 32, 38, 32);
        }
        break;
    case ChatIcon::Save:
        p.drawRect(7, 7, 26, 26);
        p.fillRect(13, 8, 14, 8, blue);
        break;
    case ChatIcon::EditFace:
        p.drawLine(8, 32, 30, 10);
        p.drawLine(8, 32, 12, 32);
        break;
    case ChatIcon::Search:
        p.drawEllipse(7, 7, 18, 18);
        p.drawLine(23, 23, 33, 33);
        break;
    case ChatIcon::Share:
        p.drawEllipse(6, 17, 6, 6);
        p.drawEllipse(28, 6, 6, 6);
        p.drawEllipse(28, 28, 6, 6);
        p.drawLine(11, 19, 28, 10);
        p.drawLine(11, 21, 28, 30);
        break;
    case ChatIcon::Font:
        p.drawLine(8, 34, 20, 6);
        p.drawLine(20, 6, 32, 34);
        p.drawLine(13, 24, 27, 24);
        break;
    case ChatIcon::Image:
        p.drawRect(5, 8, 30, 24);
        p.drawLine(8, 28, 17, 18);
        p.drawLine(17, 18, 24, 25);
        p.drawEllipse(25, 12, 5, 5);
        break;
    case ChatIcon::Info:
        p.drawEllipse(5, 5, 30, 30);
        p.drawLine(20, 17, 20, 29);
        p.drawPoint(20, 11);
        break;
    case ChatIcon::Close:
        p.drawLine(12, 12, 28, 28);
        p.drawLine(28, 12, 12, 28);
        break;
    case ChatIcon::Avatar:
        // Without the pen the square can fill the whole pixmap with no stroke cut off at the
        // edges.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x75, 0xB2, 0x3E));
        p.drawRoundedRect(0, 0, 40, 40, 6, 6);
        break;
    case ChatIcon::History:
        p.drawEllipse(6, 6, 28, 28);
        p.drawLine(20, 12, 20, 20);
        p.drawLine(20, 20, 27, 24);
        break;
    }
    return QIcon(pixmap);
}

}  // namespace parlone
