#include "desktop/shell/CKalvoraApp.h"

#include "desktop/shell/MigrateUserData.h"

#include "desktop/foundation/Globals.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kChinesePackage = "resource_cn.zip";
constexpr const char* kEnglishPackage = "resource_en.zip";
constexpr const char* kSkinFile = "resource.xml";
constexpr const char* kConfigFile = "Config.ini";
// Said before any package is loaded, so in the words of the package that failed.
constexpr const char* kLanguageFailure = "Load resource zip fail!";
constexpr const char* kChineseLanguageFailure = "资源包加载失败！";

std::string in_folder(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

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
    log_dir_ = MakeDayLogDir(services_.data_dir);
    g_LogDir = log_dir_;
    Log("进程启动");
    MigrateUserData(services_.program_dir, services_.data_dir);

    const std::string config = in_folder(services_.data_dir, kConfigFile);
    if (!services_.load_config(config)) services_.save_config(config);
    g_ConfigFile.path = in_folder(services_.data_dir, kHistoryFileName);

    // The user's locale name as the environment gives it: the locale need not exist on this machine.
    const std::string language = ChooseLanguage(UserLocaleName([](const char* name) { return std::getenv(name); }).c_str());
    Log("资源包开始加载");
    if (services_.load_language(in_folder(services_.program_dir, language)) < 0) {
        services_.alert(language == kChinesePackage ? kChineseLanguageFailure : kLanguageFailure);
        return false;
    }
    Log("资源包开始加载成功");

    // Another desktop of this user runs: its main window comes forward, else its login window (whose
    // title is the language's, so the package is loaded first).
    lock_ = std::make_unique<CSingleInstanceLock>();
    if (!lock_->Lock(kLockName, 0, g_ProductName, CSingleInstanceLock::kShowMaximized) &&
        !lock_->Lock(kLockName, 0, CLoginDlg::WindowTitle(), CSingleInstanceLock::kRestore)) {
        lock_.reset();
        return false;
    }
    // The title a later start names is in its own language; whatever it names, this desktop comes forward.
    lock_->OnShowRequest([this](const std::string&, int) { BringForward(); });

    if (services_.acquire_admin) services_.acquire_admin(config);  // before any window, in the agent's language

    g_StartFlags = kStartFlags;
    login_ = std::make_unique<CLoginDlg>(services_.program_dir, services_.service_env, services_.data_dir, &session_);
    login_->Control().SetLogSink([this](const std::string& line) { Log(line); });
    if (!login_->SetUp(g_StartFlags)) Log("agent-panel control: the service cannot be started");
    // The login window's end is the desktop's, whatever other window is still open.
    QObject::connect(login_.get(), &CLoginDlg::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // With a web login page the agent logs in on that page, which the main window shows shortly;
    // the login window stays hidden.
    if (services_.web_login_first_url().empty()) login_->show();

    services_.load_skin(in_folder(services_.program_dir, kSkinFile));
    return true;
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
    login_.reset();
    if (services_.free_skin) services_.free_skin();
    lock_.reset();
    return 0;
}
