#include "desktop/shell/CKalvoraApp.h"

#include "desktop/shell/MigrateUserData.h"

#include "desktop/foundation/Globals.h"

#include <clocale>
#include <filesystem>

namespace {

constexpr const char* kChinesePackage = "resource_cn.zip";
constexpr const char* kEnglishPackage = "resource_en.zip";
constexpr const char* kChineseProduct = "Lumastra用户端";
constexpr const char* kEnglishProduct = "LMQ Client";
constexpr const char* kSimplifiedChinese = "zh_CN";
constexpr const char* kSkinFile = "resource.xml";
constexpr const char* kConfigFile = "Config.ini";
constexpr const char* kLanguageFailure = "Load resource zip fail!";

std::string in_folder(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

LanguageChoice ChooseLanguage(const char* locale_name)
{
    const std::string name = locale_name != nullptr ? locale_name : "";
    const bool chinese = name.find("China") != std::string::npos || name.find("china") != std::string::npos ||
                         name.rfind(kSimplifiedChinese, 0) == 0;
    return chinese ? LanguageChoice{kChinesePackage, kChineseProduct} : LanguageChoice{kEnglishPackage, kEnglishProduct};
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


    lock_ = std::make_unique<CSingleInstanceLock>();
    if (!lock_->Lock(kLockName)) {
        lock_.reset();
        return false;  // another desktop of this user runs; it is left alone
    }

    language_ = ChooseLanguage(std::setlocale(LC_ALL, ""));
    Log("资源包开始加载");
    if (services_.load_language(in_folder(services_.program_dir, language_.package)) < 0) {
        services_.alert(kLanguageFailure);
        return false;
    }
    Log("资源包开始加载成功");

    g_StartFlags = kStartFlags;
    login_ = std::make_unique<CLoginDlg>(services_.program_dir, services_.service_env, services_.data_dir, &session_);
    login_->Control().SetLogSink([this](const std::string& line) { Log(line); });
    if (!login_->SetUp(g_StartFlags)) Log("agent-panel control: the service cannot be started");
    if (services_.web_login_first_url().empty()) login_->show();

    services_.load_skin(in_folder(services_.program_dir, kSkinFile));
    return true;
}

int CKalvoraApp::ExitInstance()
{
    login_.reset();
    if (services_.free_skin) services_.free_skin();
    lock_.reset();
    return 0;
}
