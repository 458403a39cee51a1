// The tray icon: attention blinking, the click that brings the window back, and the exit.

#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/shell/frame/FrameImages.h"

#include "desktop/controls/DesktopTexts.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace {

constexpr int kNormalIcon = 271, kAttentionIcon1 = 291, kAttentionIcon2 = 292;
constexpr int kFlashMs = 1000;

QIcon icon(int id)
{
    return QIcon(QPixmap::fromImage(TrayImage(id)));
}

// A transparent icon: the "no icon" half of a blink keeps the icon's place.
QIcon no_icon()
{
    QImage empty(32, 32, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return QIcon(QPixmap::fromImage(empty));
}

}  // namespace

// Only where a tray host exists; without one closing the window minimises it instead.
void CMainFrame::build_tray()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_ = new QSystemTrayIcon(this);
    tray_->setObjectName("2800");
    const QString tip = QString::fromStdString(GetDesktopString("CMainFrame", "LMQ_AGENT_NAME"));
    tray_->setToolTip(tip.left(kTrayTipChars));
    ResetTrayIcon(true);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why != QSystemTrayIcon::Trigger) return;
        if (m_nTrayAlert != 0) on_command(940);
        RestoreFromTray();
    });
}

void CMainFrame::ResetTrayIcon(bool add)
{
    m_nTrayAlert = 0;
    m_nTrayBlink = 0;
    tray_timer_.stop();
    tray_icon_ = kNormalIcon;
    if (!tray_) return;
    tray_->setIcon(icon(kNormalIcon));
    if (add) tray_->show();
}

void CMainFrame::NotifyChatArrival(int bits)
{
    m_nTrayAlert |= bits & 3;
    m_nTrayBlink = 0;
    tray_timer_.start();
}

void CMainFrame::OnTrayBlinkTick()
{
    if (m_nTrayAlert == 0 || focus_probe_()) {
        ResetTrayIcon(false);
        return;
    }
    const bool even = m_nTrayBlink % 2 == 0;
    int shown = 0;
    switch (m_nTrayAlert) {
    case 1: shown = even ? kAttentionIcon1 : 0; break;
    case 2: shown = even ? kAttentionIcon2 : 0; break;
    default: shown = even ? kAttentionIcon1 : kAttentionIcon2; break;
    }
    tray_icon_ = shown;
    if (tray_) tray_->setIcon(shown == 0 ? no_icon() : icon(shown));
    if (m_nTrayBlink == 0) QApplication::alert(this, 3 * kFlashMs);
    ++m_nTrayBlink;
}

void CMainFrame::RemoveTrayIconAndClose()
{
    if (tray_) tray_->hide();
    closing_ = true;
    close();
}
