#pragma once
// The agent's local settings (dialog 389): browser compatibility, URL encoding, switching calls to a
// phone, local recording, automatic answering, the buzzer ring, dial prefixes, and the microphone and
// speaker with their tests (a line says what a test runs on, or why it could not open) and the
// microphone boost. The main window makes it once, and before every show calls LoadSettings and
// SetLayout (compact: the browser part only).
//
// Config.ini is written through CEnvironment's lock-and-merge save: OK saves what the controls hold,
// Cancel (and Escape) and a device-list refresh save nothing.

#include "desktop/browsers_dialogs/dialogs/dialog_look.h"
#include "desktop/controls/CBkDialog.h"
#include "standins/sonvera/audio_device_test.h"

#include <functional>
#include <memory>
#include <string>

class AudioDeviceTester;
class CButtonST;
class CXPButton;
class RingBeeper;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSlider;
class QRadioButton;

class CSettingsDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 389;
    static constexpr const char* kSection = "CSettingsDlg";
    static constexpr int kDeviceRefreshMs = 2000;  // timer 100
    static constexpr const char* kChromiumMarker = "libcef.dll";

    struct hooks {
        std::function<void()> settings_changed;      // the agent-panel control re-reads its settings
        std::function<void()> show_gateway_dialog;  // button 1029: the main window's gateway dialog
        std::function<int(const std::string& title, const std::string& text, int with_cancel)> message_box;
        std::function<std::string()> ie_version;    // the installed Internet Explorer's version text
    };

    CSettingsDlg(const std::string& config_path, std::shared_ptr<AudioDeviceTester> tester, hooks hooks,
                 QWidget* parent = nullptr);
    ~CSettingsDlg() override;

    void LoadSettings();
    void SaveSettings();
    void SetLayout(int compact);
    int WriteBrowserEmulation(int index);
    // Refills both device lists (speaker first) and selects the stored devices; saves nothing.
    void RefreshDevices();
    // The main window's answer to a device change: one refresh kDeviceRefreshMs later.
    void StartDeviceRefreshTimer();

    void OnOK();
    void OnCancel();
    void OnTestMic();
    void OnTestSpeaker();
    void OnBeepListen();

    QCheckBox* Check(int id) const;
    QLineEdit* Edit(int id) const;
    QComboBox* List(int id) const;
    QPushButton* Button(int id) const;
    QRadioButton* Radio(int index) const;
    QSlider* BoostSlider() const { return boost_; }
    QLabel* TestLine() const { return test_line_; }
    RingBeeper* Beeper() const { return beeper_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override { OnCancel(); }  // Escape and the window's close
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void build();
    void fill_device_list(QComboBox* list, bool capture, const std::string& stored);
    void stop_test();
    // Says on the test line what a test's start found; whether the test runs.
    bool show_test_note(const audioDeviceTest::TestNote& note);
    void update_ring_controls();
    int ring_index() const;

    std::string config_path_;
    std::shared_ptr<AudioDeviceTester> tester_;
    hooks hooks_;
    std::vector<std::string> capture_names_;  // the one list the library refills for the microphones
    bool mic_test_running_ = false;
    bool speaker_test_running_ = false;
    RingBeeper* beeper_;
    QButtonGroup* rings_;
    QSlider* boost_;
    QLabel* test_line_;  // the device test that runs, or why the last one did not
    QFrame* separator_;
    std::vector<QWidget*> full_only_;
    dialog_look::dragger drag_;
};
