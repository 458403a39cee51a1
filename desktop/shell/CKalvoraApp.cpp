#include "desktop/shell/CKalvoraApp.h"

#include "desktop/shell/MigrateUserData.h"

#include <clocale>
#include <ctime>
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

std::string DayLogDir(const std::string& data_dir)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return in_folder(in_folder(data_dir, "log"), day) + "/";
}

CKalvoraApp::CKalvoraApp(AppServices services) : services_(std::move(services)) {}

CKalvoraApp::~CKalvoraApp() = default;

void CKalvoraApp::Log(const std::string& line)
{
    if (services_.write_log) services_.write_log(log_dir_, line);
}

bool CKalvoraApp::InitInstance()
{
    log_dir_ = DayLogDir(services_.data_dir);
    Log("进程启动");
    MigrateUserData(services_.program_dir, services_.data_dir);

    const std::string config = in_folder(services_.data_dir, kConfigFile);
    if (!services_.load_config(config)) services_.save_config(config);

    // The pages always open in the embedded Chromium view; there is no other browser to choose.
    Log("Chrome内核模式启动。");

    locked_ = lock_.try_lock();
    if (!locked_) return false;  // another desktop of this user runs; it is left alone

    language_ = ChooseLanguage(std::setlocale(LC_ALL, ""));
    Log("资源包开始加载");
    if (services_.load_language(in_folder(services_.program_dir, language_.package)) < 0) {
        services_.alert(kLanguageFailure);
        return false;
    }
    Log("资源包开始加载成功");

    login_ = std::make_unique<CLoginDlg>(services_.program_dir, services_.service_env);
    if (!login_->SetUp(kStartFlags)) Log("agent-panel control: the service cannot be started");
    if (services_.config_value("LoginSettings", "WebLoginFirstUrl").empty()) login_->show();

    services_.load_skin(in_folder(services_.program_dir, kSkinFile));
    return true;
}

int CKalvoraApp::ExitInstance()
{
    login_.reset();
    if (services_.free_skin) services_.free_skin();
    if (locked_) lock_.unlock();
    locked_ = false;
    return 0;
}
