/*
 * Makes a frameless window a little larger than the primary screen and fills it with one child
 * view that paints the backdrop. The picture comes in only through LoadBackground; until that
 * finds one, the view paints plain grey.
 */
#include "installer/ui/CMainFrame.h"

#include "desktop/foundation/ResourceLoader.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Used when no screen reports its size.
const QSize kFallbackScreen(1024, 768);
}

CChildView::CChildView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);  // painted whole, never erased first
}

void CChildView::LoadBackground()
{
    if (const QImage* image = ResourceLoader::GetInstance().GetBitmap("Installer", "back.bmp")) background_ = *image;
}

void CChildView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (background_.isNull())
        painter.fillRect(rect(), Qt::darkGray);
    else
        painter.drawImage(rect(), background_);  // stretched, whatever its aspect
}

CMainFrame::CMainFrame() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    view_ = new CChildView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen && screen->size().isValid() ? screen->size() : kFallbackScreen;
    setGeometry(FrameGeometry(size));
}

QRect CMainFrame::FrameGeometry(const QSize& screen)
{
    // A 1024 x 768 screen gives position (-25, -50) and size 1074 x 868, so the frame overhangs by
    // 25 at left and right and by 50 at top and bottom.
    return QRect(-kMarginX, -kMarginY, screen.width() + 2 * kMarginX, screen.height() + 2 * kMarginY);
}
