#pragma once
// The login settings (dialog 414): a login server of the agent's own, the business system's domain
// address and the business page, each behind a switch. OK checks the switched-on inputs, writes
// [LoginSettings] of Config.ini and has the control re-read it; cancel and close keep what is stored.
// It opens with the keys on the first switch; Enter anywhere but on cancel and close is OK.

#include "desktop/controls/CBkDialog.h"

#include <functional>
#include <string>

class COVEditCtrl;
class CXPBitmapButton;

class CLoginSettingsDlg : public CBkDialog {
    Q_OBJECT
public:
    using message_box = std::function<int(const std::string& title, const std::string& text, int with_cancel)>;

    // settings_changed runs after a save (the control re-reads the file).
    CLoginSettingsDlg(const std::string& config_path, message_box box, std::function<void()> settings_changed,
                      QWidget* parent = nullptr);

    CXPBitmapButton* Switch(int i) const { return switches_[i]; }  // 0 server, 1 domain, 2 business page
    COVEditCtrl* Input(int i) const { return inputs_[i]; }
    CXPBitmapButton* OkButton() const { return ok_; }
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void toggle(int i);
    void refresh_inputs();

    const QImage* background_ = nullptr;  // the language package's, valid while it is loaded
    const QImage* bottom_ = nullptr;
    std::string config_path_;
    message_box box_;
    std::function<void()> settings_changed_;
    CXPBitmapButton* switches_[3];
    COVEditCtrl* inputs_[3];
    bool clicked_on_[3] = {false, false, false};  // the checks on OK follow what the agent switched on
    CXPBitmapButton* ok_;
    QPoint drag_from_;
};
