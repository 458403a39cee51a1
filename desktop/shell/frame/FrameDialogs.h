#pragma once
// The main window's pop-ups of the video call, the settings and the volumes, and the screen recorder:
// made with the main window (the settings dialog and the screen recorder on first use), shown and
// hidden on its commands and hot key, their results passed to the agent-panel control.
//   751 / 1080  show / hide the video window (the tool bar swaps its two video buttons)
//   576         the settings dialog below its button, loaded and laid out for the tool bar's mode
//   325 / 335   the earphone / microphone volume under its button, or hidden when shown
//   2694        (hot key) the screen recorder, centred
//   1701        (a pop-up's volume) to the control: earphone 0, microphone 5
//   a sound device plugged in or out: the settings' device lists refreshed 2 s later

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

class CLoginDlg;
class CMainFrame;
class COrvantelVideoWnd;
class CScreenRecorderDlg;
class CSettingsDlg;
class CVolumeDlg;
class CVolumeEarphoneDlg;
class CVolumeMicDlg;

class FrameDialogs : public QObject {
    Q_OBJECT
public:
    FrameDialogs(CMainFrame* frame, CLoginDlg* login, const std::string& config_path);
    ~FrameDialogs() override;

    COrvantelVideoWnd* VideoWnd() const { return video_.get(); }
    CSettingsDlg* SettingsDlg() const { return settings_.get(); }
    CVolumeEarphoneDlg* EarphoneDlg() const { return earphone_.get(); }
    CVolumeMicDlg* MicDlg() const { return mic_.get(); }
    CScreenRecorderDlg* ScreenRecorder() const { return recorder_.get(); }

private:
    void on_command(int id);
    void on_hot_key(int id);
    void on_page_message(uint32_t message, intptr_t wparam, intptr_t lparam);
    void show_video(bool on);
    void show_settings();
    void toggle_volume(CVolumeDlg* popup, int button);
    void settings_changed();

    CMainFrame* frame_;
    CLoginDlg* login_;
    std::string config_path_;
    std::unique_ptr<COrvantelVideoWnd> video_;
    std::unique_ptr<CSettingsDlg> settings_;
    std::unique_ptr<CVolumeEarphoneDlg> earphone_;
    std::unique_ptr<CVolumeMicDlg> mic_;
    std::unique_ptr<CScreenRecorderDlg> recorder_;
};
