#pragma once
// The earphone (playback) volume: the speakers and the wave-out line of the mixer; stored in
// [Sound] Volume when the pop-up is hidden.

#include "desktop/browsers_dialogs/dialogs/CVolumeDlg.h"

class CVolumeEarphoneDlg : public CVolumeDlg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 235;
    explicit CVolumeEarphoneDlg(const std::string& config_path, QWidget* parent = nullptr);
};
