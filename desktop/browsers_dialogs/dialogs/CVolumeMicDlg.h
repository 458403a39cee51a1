#pragma once
// The microphone volume: every microphone line of every mixer; stored in [Sound] Micphone whenever the
// pop-up is shown or hidden.

#include "desktop/browsers_dialogs/dialogs/CVolumeDlg.h"

class CVolumeMicDlg : public CVolumeDlg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 233;
    explicit CVolumeMicDlg(const std::string& config_path, QWidget* parent = nullptr);
};
