/*
 * Runs an ffmpeg child process that records the screen and shows its progress in a small window.
 * The button and Enter both reach OnStartStop, which chooses between start and stop by whether
 * process_ is set; that pointer is the whole recording state. start sets it once the tool is
 * running, and stop clears it at once while the tool finishes its file in the background. A tool
 * that exits by itself arrives in the same stop through its finished signal.
 */
#include "desktop/browsers_dialogs/dialogs/CScreenRecorderDlg.h"

#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/CXPButton.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Utilities.h"
#include "platform/tick_count.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdlib>

using dialog_look::dlu;

namespace {

constexpr int kWidth = 191, kHeight = 90;
constexpr int kStartWaitMs = 3000;
constexpr int kKillAfterTerminateMs = 1000;
constexpr const char* kOutputFolder = "ScreenRecords";

QString text(const char* key) { return QString::fromStdString(GetDesktopString(CScreenRecorderDlg::kSection, key)); }

// Gives the form that ffmpeg's size options take, such as "1920x1080".
std::string primary_resolution()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// A tool we may start: an executable file.
bool usable_tool(const std::string& path)
{
    // An empty path, which is what a failed search for the tool yields, is no file and so fails
    // here too.
    const QFileInfo info(QString::fromStdString(path));
    return info.isFile() && info.isExecutable();
}

}  // namespace

std::string CScreenRecorderDlg::DefaultTool()
{
    const std::string bundled = GetAppDirectory() + "/ffmpeg/ffmpeg";
    if (usable_tool(bundled)) return bundled;
    // Empty when the search path has no ffmpeg. The constructor keeps that value, and start
    // reports it when a recording is tried.
    return QStandardPaths::findExecutable("ffmpeg").toStdString();
}

std::string CScreenRecorderDlg::DefaultOutputFolder() { return GetDataDirectory() + "/" + kOutputFolder; }

// The order matters: ffmpeg applies options to the next file named. The grab options must stand
// before the first "-i" and "pulse" before the second, while the rest describes the output, whose
// path comes last. The size is given both for the grab and for the output, so the picture is not
// scaled.
QStringList CScreenRecorderDlg::Arguments(const std::string& display, const std::string& resolution, const std::string& output)
{
    const QString size = QString::fromStdString(resolution);
    return {"-f", "x11grab", "-video_size", size, "-framerate", kFrameRate, "-i", QString::fromStdString(display),
            "-f", "pulse", "-i", "default", "-pix_fmt", "yuv420p", "-vcodec", "libx264", "-acodec", "libmp3lame",
            "-crf", kQuality, "-s", size, "-r", kFrameRate, "-q", "10", "-ar", "44100", "-ac", "2",
            "-tune", "zerolatency", "-preset", "ultrafast", "-f", "flv", QString::fromStdString(output)};
}

CScreenRecorderDlg::CScreenRecorderDlg(const std::string& tool, const std::string& output_folder, QWidget* parent)
    : CBkDialog(parent),
      tool_(tool.empty() ? DefaultTool() : tool),
      output_folder_(output_folder.empty() ? DefaultOutputFolder() : output_folder),
      resolution_(primary_resolution()),
      box_(ShowMyMsgBox),
      clock_([] { return platform::tick_count(); })
{
    setObjectName(QString::number(kTemplate));
    setFixedSize(dlu(0, 0, kWidth, kHeight).size());
    SetBitmap(ProgramBitmap(274));
    auto* title = new QLabel(text("STATIC_TITLE"), this);
    title->setObjectName("1084");
    title->setGeometry(dlu(7, 6, 150, 11));
    dialog_look::title_look(title);
    status_ = new QPlainTextEdit(this);
    status_->setObjectName("1085");
    status_->setReadOnly(true);
    status_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    status_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    status_->setGeometry(dlu(7, 22, 177, 44));
    start_stop_ = new CXPButton(this);
    start_stop_->setObjectName("1082");
    start_stop_->setText(text("BTN_START"));
    start_stop_->setGeometry(dlu(60, 70, 58, 15));
    connect(start_stop_, &QPushButton::clicked, this, &CScreenRecorderDlg::OnStartStop);
    auto* close = new CXPButton(this);
    close->setObjectName("1083");
    close->setText(text("BTN_CLOSE"));
    close->setGeometry(dlu(126, 70, 58, 15));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    // Needs status_, so it has to follow the creation of the text box.
    show_status("STRING_FORMAT_OPEN");
}

CScreenRecorderDlg::~CScreenRecorderDlg()
{
    // Destroying a QProcess kills its program, which would cut the file short. stop takes a
    // running process out of this window's children first. It also writes to the status box and
    // the button, which still exist here because the base destructor deletes them later.
    if (process_) stop();
}

// The status line: its format with the frame rate, resolution, quality, file and length, in this order.
void CScreenRecorderDlg::show_status(const char* key, int seconds)
{
    QString line = text(key);
    const QString values[] = {kFrameRate, QString::fromStdString(resolution_), kQuality, QString::fromStdString(output_),
                              QString::number(seconds)};
    // For i = 0, "%%1" with 1 filled in becomes the marker "%1", and so on up to "%5". A format
    // may leave out markers it does not need.
    for (int i = 0; i < 5; ++i) line.replace(QString("%%1").arg(i + 1), values[i]);
    status_->setPlainText(line);
}

void CScreenRecorderDlg::OnStartStop()
{
    if (process_)
        stop();
    else
        start();
}

void CScreenRecorderDlg::start()
{
    // This reading both names the file (5000 gives "5000.flv") and is the base for the length in
    // stop, so the clock must not be exchanged during a recording.
    started_ = clock_();
    if (!usable_tool(tool_)) {
        box_(GetDesktopString("CMyMsgBoxDlg", "STRING_TIPS"), GetDesktopString(kSection, "STRING_NO_TOOL"), 0);
        return;
    }
    // ffmpeg does not create missing folders for its output.
    CreateDirectoryTree(output_folder_);
    output_ = output_folder_ + "/" + std::to_string(started_) + ".flv";
    const char* display = std::getenv("DISPLAY");
    auto* process = new QProcess(this);
    // Errors go to this program's own error stream and normal output is dropped, so neither piles
    // up unread in QProcess. The input stays a pipe, which stop needs for its 'q'.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(QString::fromStdString(tool_), Arguments(display ? display : ":0", resolution_, output_));
    // Blocks the window for up to 3000 ms. process_ is still null here, so a failed start leaves
    // the dialog in its stopped state.
    if (!process->waitForStarted(kStartWaitMs)) {
        WriteGuiLog("screen recorder: " + process->errorString().toStdString());
        delete process;
        box_(GetDesktopString("CMyMsgBoxDlg", "STRING_TIPS"), GetDesktopString(kSection, "STRING_START_FAILED"), 0);
        return;
    }
    process_ = process;
    // A tool that ends by itself (no screen, no sound source) ends the recording.
    connect(process, &QProcess::finished, this, [this, process] {
        // After a requested stop process_ is already null or belongs to a newer recording, so the
        // late end of the old tool does not run stop again.
        if (process_ == process) stop();
    });
    show_status("STRING_FORMAT_RECORDING");
    start_stop_->setText(text("BTN_STOP"));
}

// The tool finishes its file on 'q'; one that does not is terminated, then killed. The process object
// goes when the tool has ended.
void CScreenRecorderDlg::stop()
{
    QProcess* process = process_;
    // Cleared before anything else so that a new recording can start while the old tool is still
    // finishing.
    process_ = nullptr;
    // Whole seconds, rounded down: 12900 ms shows as 12.
    const int seconds = static_cast<int>((clock_() - started_) / 1000);
    if (process->state() != QProcess::NotRunning) {
        process->write("q");
        // The channel closes once the pending 'q' has been written.
        process->closeWriteChannel();
        // As a child of the process object the timer goes with it, so a tool that ends in time is
        // not terminated.
        auto* terminate = new QTimer(process);
        terminate->setSingleShot(true);
        connect(terminate, &QTimer::timeout, process, [process] {
            process->terminate();
            QTimer::singleShot(kKillAfterTerminateMs, process, &QProcess::kill);
        });
        // With the default wait, terminate comes 5000 ms after the 'q' and kill at 6000 ms.
        terminate->start(graceful_stop_ms_);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->setParent(nullptr);  // it outlives a closing window until the tool has ended
    } else {
        // stop may be running inside this object's own finished signal, where a direct delete
        // would destroy the sender.
        process->deleteLater();
    }
    show_status("STRING_FORMAT_STOPPED", seconds);
    start_stop_->setText(text("BTN_START"));
    started_ = 0;
}

void CScreenRecorderDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    // Handled before the base class, since QDialog would answer Enter by clicking its default
    // button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnStartStop();
        return;
    }
    CBkDialog::keyPressEvent(event);
}

void CScreenRecorderDlg::mousePressEvent(QMouseEvent* event)
{
    drag_.press(*this, *event);
    CBkDialog::mousePressEvent(event);
}

void CScreenRecorderDlg::mouseMoveEvent(QMouseEvent* event)
{
    drag_.move(*this, *event);
    CBkDialog::mouseMoveEvent(event);
}
