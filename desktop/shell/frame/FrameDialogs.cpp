/*
 * The main frame's command, hotKey and pageMessage signals end in three private handlers, which
 * pick a dialog or a control action by number. The video window and the two volume pop-ups are
 * built before those signals are connected, so the handlers can use them without a test. The
 * settings dialog and the recorder stay null until first asked for, then are kept and reused. The
 * login dialog is only borrowed, and its pointer is tested before each use.
 */
#include "desktop/shell/frame/FrameDialogs.h"

#include "desktop/browsers_dialogs/dialogs/AudioDeviceTester.h"
#include "desktop/browsers_dialogs/dialogs/CScreenRecorderDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeEarphoneDlg.h"
#include "desktop/browsers_dialogs/dialogs/CVolumeMicDlg.h"
#include "desktop/browsers_dialogs/video/COrvantelVideoWnd.h"
#include "desktop/controls/CMyBkDialog.h"
#include "desktop/controls/PopupPlacement.h"
#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/frame/CMainFrame.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "platform/qt/window_message.h"

#include <QMediaDevices>

namespace {

constexpr int kVideoShow = 751, kVideoHide = 1080, kSettings = 576, kEarphone = 325, kMicrophone = 335;
constexpr int kScreenRecorderKey = 2694, kVideoKey = 2693;
constexpr uint32_t WM_SET_MUTE_MODE_EX = CVolumeDlg::WM_SET_MUTE_MODE_EX;
constexpr intptr_t kEarphoneDevice = 1, kMicrophoneDevice = 2;
constexpr int32_t kControlEarphone = 0, kControlMicrophone = 5;

}  // namespace

FrameDialogs::FrameDialogs(CMainFrame* frame, CLoginDlg* login, const std::string& config_path)
    : QObject(frame), frame_(frame), login_(login), config_path_(config_path)
{
    video_ = std::make_unique<COrvantelVideoWnd>();
    // The video window knows nothing of this class: its commands go to the frame as WM_COMMAND,
    // the same message the video hot key uses.
    video_->SetMainFrame([frame](int command) { platform::post_message(frame, frame_msg::WM_COMMAND, command); });
    video_->Listen();
    // The dialogs are the main window's own: they stay above it and come forward with it.
    earphone_ = std::make_unique<CVolumeEarphoneDlg>(config_path_, frame);
    mic_ = std::make_unique<CVolumeMicDlg>(config_path_, frame);
    earphone_->SetMainFrame(frame);
    mic_->SetMainFrame(frame);
    // A sound device plugged in or out: the settings' device lists follow (timer 100).
    auto* devices = new QMediaDevices(this);
    // Before the settings have first been opened there is no list to refresh, so a device change
    // is then ignored.
    const auto device_change = [this] {
        if (settings_) settings_->StartDeviceRefreshTimer();
    };
    connect(devices, &QMediaDevices::audioInputsChanged, this, device_change);
    connect(devices, &QMediaDevices::audioOutputsChanged, this, device_change);
    connect(frame, &CMainFrame::command, this, &FrameDialogs::on_command);
    connect(frame, &CMainFrame::hotKey, this, &FrameDialogs::on_hot_key);
    connect(frame, &CMainFrame::pageMessage, this, &FrameDialogs::on_page_message);
}

// Defaulted here and not in the header, because the unique_ptr members need the complete dialog
// types to delete them and the header only declares their names.
FrameDialogs::~FrameDialogs() = default;

void FrameDialogs::on_command(int id)
{
    switch (id) {
    case kVideoShow: show_video(true); return;
    case kVideoHide: show_video(false); return;
    case kSettings: show_settings(); return;
    case kEarphone: toggle_volume(earphone_.get(), kEarphone); return;
    case kMicrophone: toggle_volume(mic_.get(), kMicrophone); return;
    default: return;
    }
}

void FrameDialogs::show_video(bool on)
{
    // One flag drives all three, so the buttons stay opposite: with on true, 751 is hidden and
    // 1080 shown. Either button may be absent, hence the null tests.
    video_->setVisible(on);
    if (QWidget* show = frame_->Control(kVideoShow)) show->setVisible(!on);
    if (QWidget* hide = frame_->Control(kVideoHide)) hide->setVisible(on);
}

// Made on first use: its audio-device library is started only when the agent opens the settings.
void FrameDialogs::show_settings()
{
    if (!settings_) {
        CSettingsDlg::hooks hooks;
        hooks.settings_changed = [this] { settings_changed(); };
        hooks.show_gateway_dialog = [this] {
            if (login_ && login_->Dialogs()) login_->Dialogs()->ShowGatewaySettings();
        };
        settings_ = std::make_unique<CSettingsDlg>(config_path_, std::make_shared<SonveraTester>(), hooks, frame_);
    }
    // Done at each opening, not just the first, so the dialog follows the stored settings and the
    // present tool bar mode. The layout is set before the dialog is placed, so that placing works
    // with the final layout.
    settings_->LoadSettings();
    settings_->SetLayout(frame_->ToolbarMode());
    PlacePopup(settings_.get(), frame_->Control(kSettings));
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

// The button's number is also its command id, so it serves to find the widget the pop-up is placed
// against. A second press takes the early return and leaves the anchor as it was.
void FrameDialogs::toggle_volume(CVolumeDlg* popup, int button)
{
    if (popup->isVisible()) {
        popup->hide();
        return;
    }
    QWidget* anchor = frame_->Control(button);
    PlacePopup(popup, anchor);
    CMyBkDialog::SetAnchor(anchor);
    popup->show();
    popup->raise();
    popup->activateWindow();  // its slider takes the keys
}

void FrameDialogs::on_hot_key(int id)
{
    // As the video buttons would: the command keeps its enable rule.
    if (id == kVideoKey && video_) platform::send_message(frame_, frame_msg::WM_COMMAND, video_->isVisible() ? kVideoHide : kVideoShow);
    // The video key also leaves here, its command already sent; what follows is for the recorder
    // key alone.
    if (id != kScreenRecorderKey) return;
    if (!recorder_) recorder_ = std::make_unique<CScreenRecorderDlg>(std::string(), std::string(), frame_);
    CentreOnScreen(recorder_.get());
    recorder_->show();
    recorder_->raise();
}

void FrameDialogs::on_page_message(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Other device numbers must be turned away here, because the choice below treats whatever is
    // not the earphone as the microphone.
    if (message != WM_SET_MUTE_MODE_EX || !login_ || (wparam != kEarphoneDevice && wparam != kMicrophoneDevice)) return;
    // The pop-ups and the control number the devices differently: wparam 1 becomes 0, and 2
    // becomes 5. The mute mode in lparam goes on as it came.
    const int32_t device = wparam == kEarphoneDevice ? kControlEarphone : kControlMicrophone;
    login_->Control().ActionSetMuteModeEx(device, static_cast<int32_t>(lparam), 1);
}

void FrameDialogs::settings_changed()
{
    if (login_) login_->Control().ActionUpdateSettings();
}
