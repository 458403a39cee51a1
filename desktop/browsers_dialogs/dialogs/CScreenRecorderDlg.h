#pragma once
// The screen recorder (dialog 318): records the X11 screen and the default sound source into an FLV file
// with ffmpeg. The tool is the program folder's "ffmpeg/ffmpeg" when there is one, else the system's
// ffmpeg; it is started with an argument list, never through a shell, and writes into a folder of the
// agent's own. Stopping asks the tool to finish its file ('q' on its input) and ends it only when it
// does not; only the tool this recorder started is ever stopped. Hiding the window keeps a recording
// going.

#include "desktop/browsers_dialogs/dialogs/dialog_look.h"
#include "desktop/controls/CBkDialog.h"

#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

class CXPButton;
class QPlainTextEdit;
class QProcess;

class CScreenRecorderDlg : public CBkDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 318;
    static constexpr const char* kSection = "CScreenRecorderDlg";
    static constexpr const char* kFrameRate = "4";
    static constexpr const char* kQuality = "40";
    static constexpr int kGracefulStopMs = 5000;  // then the tool is terminated, and killed a second later

    using message_box = std::function<int(const std::string& title, const std::string& text, int with_cancel)>;
    using clock = std::function<uint64_t()>;  // milliseconds

    // The tool and the recordings' folder; empty texts take the defaults.
    CScreenRecorderDlg(const std::string& tool = {}, const std::string& output_folder = {}, QWidget* parent = nullptr);
    ~CScreenRecorderDlg() override;

    static std::string DefaultTool();
    static std::string DefaultOutputFolder();  // "ScreenRecords" in the agent's data folder
    // The tool's arguments for one recording.
    static QStringList Arguments(const std::string& display, const std::string& resolution, const std::string& output);

    void SetMessageBox(message_box box) { box_ = std::move(box); }
    void SetClock(clock c) { clock_ = std::move(c); }
    void SetGracefulStopMs(int ms) { graceful_stop_ms_ = ms; }

    void OnStartStop();
    bool Recording() const { return process_ != nullptr; }
    const std::string& OutputPath() const { return output_; }
    const std::string& Resolution() const { return resolution_; }
    QPlainTextEdit* Status() const { return status_; }
    CXPButton* StartStopButton() const { return start_stop_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void start();
    void stop();
    void show_status(const char* key, int seconds = -1);

    std::string tool_;
    std::string output_folder_;
    std::string resolution_;
    std::string output_;
    uint64_t started_ = 0;
    QProcess* process_ = nullptr;
    message_box box_;
    clock clock_;
    int graceful_stop_ms_ = kGracefulStopMs;
    QPlainTextEdit* status_;
    CXPButton* start_stop_;
    dialog_look::dragger drag_;
};
