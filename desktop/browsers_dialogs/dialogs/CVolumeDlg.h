#pragma once
// The volume pop-ups' one design: a narrow pop-up with a vertical slider (the top is loud, 0..65535)
// that sets the sound card's mixer at once while the thumb moves, tells the main window
// (WM_SET_MUTE_MODE_EX, which passes the value on to the agent-panel control), and stores the value in
// Config.ini when the pop-up closes. The slider has the keys while the pop-up shows (Up and Down);
// Escape closes it. CVolumeEarphoneDlg and CVolumeMicDlg are its two members.

#include "desktop/controls/CMyBkDialog.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class CEnvironment;
class XBitmapSlider;

class CVolumeDlg : public CMyBkDialog {
    Q_OBJECT
public:
    static constexpr uint32_t WM_SET_MUTE_MODE_EX = 1701;
    static constexpr int kFullScale = 65535;
    static constexpr int kWidth = 43, kHeight = 130;

    // The sound card's mixer: a control kind and a value 0..65535.
    using mixer = std::function<bool(unsigned kind, int value)>;

    void SetMainFrame(QObject* frame) { frame_ = frame; }
    void SetMixer(mixer m) { mixer_ = std::move(m); }
    XBitmapSlider* Slider() const { return slider_; }
    int Volume() const;

protected:
    struct design {
        int template_id;
        int slider_id;
        std::vector<unsigned> mixer_kinds;
        intptr_t device;          // wParam of WM_SET_MUTE_MODE_EX
        bool store_on_show;       // also when shown, not only when hidden
        int32_t CEnvironment::*setting;  // its key in Config.ini
        QColor text_ground;
    };
    CVolumeDlg(design d, std::string config_path, QWidget* parent);

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

private:
    void OnVolumeChanged();
    void apply(int volume) const;
    void store_and_tell();

    design design_;
    std::string config_path_;
    mixer mixer_;
    QPointer<QObject> frame_;
    XBitmapSlider* slider_;
};
