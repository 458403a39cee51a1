// The tray icon: attention blinking, the click that brings the window back, and the exit.

#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/shell/frame/FrameDialogs.h"
#include "desktop/shell/frame/FrameImages.h"
#include "desktop/shell/CLoginDlg.h"

#include "desktop/browsers_dialogs/dialogs/CConvertVoiceTextDlg.h"
#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/browsers_dialogs/dialogs/CScreenRecorderDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"
#include "desktop/browsers_dialogs/video/COrvantelVideoWnd.h"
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

// The agent confirmed the exit: everything the agent sees goes at once (the owned windows, then the
// main window, after the pages heard that the client closes); only the tray icon and the window's end
// wait for the exit timer, so that the pages have their time.
void CMainFrame::begin_exit()
{
    emit exiting();
    CallDialogs* calls = login_ ? login_->Dialogs() : nullptr;
    const std::initializer_list<QWidget*> owned = {calls ? calls->SpeechWindow() : nullptr,
                                                   dialogs_->SettingsDlg(),
                                                   calls ? calls->TextChat() : nullptr,
                                                   calls ? calls->GatewaySettings() : nullptr,
                                                   calls ? calls->AgentChooser() : nullptr,
                                                   calls ? calls->Sms() : nullptr,
                                                   dialogs_->VideoWnd(),
                                                   dialogs_->ScreenRecorder()};
    for (QWidget* w : owned)
        if (w) w->hide();
    // The window's other pop-ups (dial pad, number history, volumes, balloons) go with it too.
    CloseOwnedWindows();
    PageEvent("Type=ActionEvent&Status=ClientClosing&Param=");
    hide();
    exit_timer_.start();
}

void CMainFrame::RemoveTrayIconAndClose()
{
    if (tray_) tray_->hide();
    closing_ = true;
    close();
}
