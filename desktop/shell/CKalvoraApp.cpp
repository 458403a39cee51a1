#include "desktop/shell/CKalvoraApp.h"

#include "desktop/shell/MigrateUserData.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Globals.h"
#include "platform/folders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

constexpr const char* kChinesePackage = "resource_cn.zip";
constexpr const char* kEnglishPackage = "resource_en.zip";
constexpr const char* kSkinFile = "resource.xml";
constexpr const char* kConfigFile = "Config.ini";
constexpr const char* kLogFolder = "log";
constexpr const char* kSection = "CKalvoraApp";
// Said before any package is loaded, so in the words of the package that failed.
constexpr const char* kLanguageFailure = "Load resource zip fail!";
constexpr const char* kChineseLanguageFailure = "资源包加载失败！";

std::string in_folder(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::unique_ptr<QMessageBox> StartErrorBox(const std::string& text)
{
    const QString title = QString::fromStdString(GetDesktopString("CMyMsgBoxDlg", "STRING_ERROR"));
    QString shown = QString::fromStdString(text);
    shown.replace('/', QStringLiteral("/\u200b"));  // a break opportunity after each slash
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, shown, QMessageBox::Ok);
    // Above every window, also the running desktop's that a second start meets: it is all the start shows.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->button(QMessageBox::Ok)->setText(QString::fromStdString(GetDesktopString("PUBLIC", "IDOK")));
    return box;
}

std::string ChooseLanguage(const char* locale_name)
{
    return IsChineseLocale(locale_name != nullptr ? locale_name : "") ? kChinesePackage : kEnglishPackage;
}

CKalvoraApp::CKalvoraApp(AppServices services) : services_(std::move(services)) {}

CKalvoraApp::~CKalvoraApp() = default;

void CKalvoraApp::Log(const std::string& line)
{
    if (services_.write_log) services_.write_log(log_dir_, line);
}

bool CKalvoraApp::InitInstance()
{
    // The language first: a start that cannot begin says why in it. The user's locale name as the
    // environment gives it: the locale need not exist on this machine.
    const std::string language = ChooseLanguage(UserLocaleName([](const char* name) { return std::getenv(name); }).c_str());
    if (services_.load_language(in_folder(services_.program_dir, language)) < 0) {
        services_.alert(language == kChinesePackage ? kChineseLanguageFailure : kLanguageFailure);
        exit_status_ = kStartFailed;
        return false;
    }
    // Before anything is written there: a second start leaves the first desktop's files alone.
    if (!TakeDataFolder()) return false;

    log_dir_ = MakeDayLogDir(services_.data_dir);
    g_LogDir = log_dir_;
    Log("进程启动");
    Log("资源包开始加载");
    Log("资源包开始加载成功");
    MigrateUserData(services_.program_dir, services_.data_dir);

    const std::string config = in_folder(services_.data_dir, kConfigFile);
    if (!services_.load_config(config)) services_.save_config(config);
    g_ConfigFile.path = in_folder(services_.data_dir, kHistoryFileName);

    if (services_.acquire_admin) services_.acquire_admin(config);  // before any window, in the agent's language

    g_StartFlags = kStartFlags;
    login_ = std::make_unique<CLoginDlg>(services_.program_dir, services_.service_env, services_.data_dir, &session_);
    login_->Control().SetLogSink([this](const std::string& line) { Log(line); });
    if (!login_->SetUp(g_StartFlags)) Log("agent-panel control: the service cannot be started");
    // The login window's end is the desktop's, whatever other window is still open.
    QObject::connect(login_.get(), &CLoginDlg::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // From the confirmed exit on, a later start waits for this desktop's end instead of asking it for a
    // window it is about to close.
    QObject::connect(login_->MainFrame(), &CMainFrame::exiting, qApp, [this] { lock_->Ending(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] { lock_->Ending(); });
    // With a web login page the agent logs in on that page, which the main window shows shortly;
    // the login window stays hidden.
    if (services_.web_login_first_url().empty()) login_->show();

    services_.load_skin(in_folder(services_.program_dir, kSkinFile));
    return true;
}

// The data folder takes the desktop's and the service's files (its log folder too) and holds the lock
// that keeps it to one desktop, whatever session starts it. A desktop that runs there comes forward
// where this start can reach it.
bool CKalvoraApp::TakeDataFolder()
{
    for (const std::string& folder : {services_.data_dir, in_folder(services_.data_dir, kLogFolder)}) {
        if (const int error = platform::writable_folder(folder))
            return CannotStart(kStartFailed, "STRING_DATA_FOLDER_UNWRITABLE", "cannot write the folder", folder, error);
    }
    lock_ = std::make_unique<CSingleInstanceLock>(services_.data_dir);
    if (lock_->Lock(kLockName, 0, g_ProductName, CSingleInstanceLock::kShowMaximized)) {
        // The title a later start names is in its own language; whatever it names, this desktop comes forward.
        lock_->OnShowRequest([this](const std::string&, int) { BringForward(); });
        return true;
    }
    switch (lock_->Refused()) {
    case CSingleInstanceLock::Refusal::kLockFailed:
        return CannotStart(kStartFailed, "STRING_LOCK_FAILED", "cannot take the lock", lock_->LockPath(), lock_->Error());
    case CSingleInstanceLock::Refusal::kHolderUnreachable:
        return CannotStart(kAnotherDesktopRuns, "STRING_DESKTOP_RUNS",
                           "a desktop runs already, where this session cannot reach it, on the data folder", services_.data_dir, 0);
    default:
        lock_.reset();
        return false;  // the running desktop comes forward
    }
}

// Why the start ends, in the box (its text's %1 the folder or file, %2 the system's reason)
// and on stderr.
bool CKalvoraApp::CannotStart(int status, const char* text_key, const std::string& said, const std::string& what, int error)
{
    exit_status_ = status;
    QString text = QString::fromStdString(GetDesktopString(kSection, text_key)).arg(QString::fromStdString(what));
    std::string line = "Tambra_Client: " + said + " " + what;
    if (error != 0) {
        const QString cause = QString::fromLocal8Bit(std::strerror(error));
        text = text.arg(cause);
        line += ": " + cause.toStdString();
    }
    std::cerr << line << std::endl;
    services_.error_box(text.toStdString());
    lock_.reset();  // last: what names may be its file
    return false;
}

// A later start's request: the window the agent works in comes forward as a click on the tray icon
// brings it (the main window, also from the tray, once the agent is logged in, else the login window;
// a web login page in the main window before that), and a box that waits for the agent stays above it.
void CKalvoraApp::BringForward()
{
    CMainFrame* main = login_->MainFrame();
    if (main->LoggedIn() || !main->isVisible()) {
        main->RestoreFromTray();
    } else {
        if (main->isMinimized()) main->showNormal();
        main->raise();
        main->activateWindow();
    }
    if (QWidget* box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
    }
}

int CKalvoraApp::ExitInstance()
{
    if (lock_) lock_->Ending();
    login_.reset();
    if (services_.free_skin) services_.free_skin();
    lock_.reset();
    return exit_status_;
}
