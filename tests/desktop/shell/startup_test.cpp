#include "corvane_fixture.h"
#include "login_fixture.h"

#include "desktop/foundation/Globals.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/SkinResources.h"
#include "desktop/shell/CKalvoraApp.h"
#include "desktop/shell/MigrateUserData.h"
#include "platform/named_mutex.h"
#include "platform/process.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using shell_test::run_until;

namespace {

std::string read(const fs::path& p)
{
    std::ifstream in(p);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A program folder with the service beside it, a data folder and a lock folder of the test's own, and
// stand-ins for the foundation that record what the start-up asked of them.
struct startup : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("orvantel_startup_" + std::to_string(::getpid()));
    fs::path program = root / "program";
    fs::path data = root / "data";
    std::vector<std::string> calls;
    std::vector<std::string> alerts;
    std::vector<std::string> boxes;
    int32_t language_result = 0;
    bool config_readable = true;

    void SetUp() override
    {
        shell_test::app();
        fs::remove_all(root);
        fs::create_directories(program);
        fs::create_directories(root / "run");
        fs::create_symlink(QUORVEX_PROGRAM, program / "Quorvex");
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);  // where a later start reaches the desktop
    }
    void TearDown() override { fs::remove_all(root); }

    AppServices services()
    {
        AppServices s;
        s.program_dir = program.string();
        s.data_dir = data.string();
        s.service_env = {"ORVANTEL_COMMON_DOCUMENTS=" + (root / "documents").string(),
                         "XDG_RUNTIME_DIR=" + (root / "run").string()};
        s.write_log = [this](const std::string&, const std::string& line) { calls.push_back("log " + line); };
        s.load_config = [this](const std::string& path) {
            calls.push_back("load " + path);
            return config_readable;
        };
        s.save_config = [this](const std::string& path) {
            calls.push_back("save " + path);
            return true;
        };
        s.web_login_first_url = [] { return std::string(); };
        s.load_language = [this](const std::string& path) {
            calls.push_back("language " + path);
            return language_result;
        };
        s.load_skin = [this](const std::string& path) { calls.push_back("skin " + path); };
        s.alert = [this](const std::string& text) { alerts.push_back(text); };
        s.error_box = [this](const std::string& text) { boxes.push_back(text); };
        return s;
    }
    bool called(const std::string& what) const
    {
        return std::find(calls.begin(), calls.end(), what) != calls.end();
    }
};

}  // namespace

TEST_F(startup, StartsTheServiceAndShowsTheLoginWindow)
{
    CKalvoraApp app(services());
    ASSERT_TRUE(app.InitInstance());
    CLoginDlg* login = app.LoginDlg();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->objectName(), "240");
    EXPECT_EQ(login->Control().objectName(), "739");
    EXPECT_TRUE(login->Control().IsServiceRunning());
    EXPECT_TRUE(run_until([&] { return login->Control().GetCallType() == -1; }));  // the link is open
    const pid_t service = login->Control().ServicePid();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_NE(::kill(service, 0), 0);  // the service ended with the desktop
    EXPECT_TRUE(called("log 进程启动"));
    EXPECT_TRUE(called("skin " + (program / "resource.xml").string()));
}

// A second start on the data folder ends without a window of its own and without touching the first's
// files; the first is asked for its main window.
TEST_F(startup, SecondInstanceAsksTheFirstForItsWindowAndEnds)
{
    fs::create_directories(data);
    CSingleInstanceLock first(data.string());
    ASSERT_TRUE(first.Lock(CKalvoraApp::kLockName));
    std::vector<std::pair<std::string, int>> requests;
    first.OnShowRequest([&](const std::string& title, int show) { requests.emplace_back(title, show); });
    CKalvoraApp app(services());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.LoginDlg(), nullptr);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(app.ExitInstance(), 0);
    ASSERT_TRUE(run_until([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests[0], std::pair(g_ProductName, CSingleInstanceLock::kShowMaximized));
    EXPECT_FALSE(called("load " + (data / "Config.ini").string()));
    EXPECT_FALSE(fs::exists(data / "log" / "day"));
}

// From another session (another runtime folder, as an ssh login has) the running desktop cannot be
// reached: the start says so and ends with its own status. Once the first desktop ends, a start that
// meets it ending waits for that end and starts.
TEST_F(startup, SecondStartFromAnotherSessionSaysSoAndOneAfterTheEndStarts)
{
    login_test::use_language("resource_en.zip");
    fs::create_directories(data);
    {
        CSingleInstanceLock first(data.string());
        ASSERT_TRUE(first.Lock(CKalvoraApp::kLockName));
        fs::create_directories(root / "other-session");
        test_support::scoped_env session("XDG_RUNTIME_DIR", (root / "other-session").c_str());
        CKalvoraApp app(services());
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.ExitInstance(), CKalvoraApp::kAnotherDesktopRuns);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(data.string()), std::string::npos) << boxes[0];
    }
    // An ending desktop: a process that holds the lock but no longer its running mark, and ends soon.
    const std::string lock = (data / "Kalvora.lock").string();
    const pid_t ending = platform::spawn("/bin/sh", {"sh", "-c", "exec 8>\"$0\" && flock 8 && exec sleep 1", lock},
                                         platform::environment_with({}));
    ASSERT_GT(ending, 0);
    ASSERT_TRUE(run_until([&] {
        platform::named_mutex probe(data.string(), CKalvoraApp::kLockName);
        return !probe.try_lock();
    }));
    CKalvoraApp app(services());
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(::waitpid(ending, nullptr, WNOHANG), ending) << "the start waited for the end";
    EXPECT_EQ(app.ExitInstance(), 0);
}

// A data folder this user cannot write, or a lock that cannot be had for another reason than a desktop
// holding it: the box names the folder or file and the reason, and the start ends with a failure.
TEST_F(startup, AStartThatCannotTakeItsDataFolderSaysWhy)
{
    login_test::use_language("resource_en.zip");
    write(data, "a file, not a folder");
    {
        CKalvoraApp app(services());
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.ExitInstance(), CKalvoraApp::kStartFailed);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(data.string()), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(std::strerror(ENOTDIR)), std::string::npos) << boxes[0];
    }
    fs::remove(data);
    fs::create_directories(data / "Kalvora.lock");  // no file to lock
    boxes.clear();
    CKalvoraApp app(services());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), CKalvoraApp::kStartFailed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find((data / "Kalvora.lock").string()), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(std::strerror(EISDIR)), std::string::npos) << boxes[0];
}

// The box speaks the language of the package that could not be loaded.
TEST_F(startup, MissingLanguagePackageEndsWithItsBox)
{
    language_result = -1;
    for (const auto& [locale, box] : {std::pair{"en_US.UTF-8", "Load resource zip fail!"}, std::pair{"zh_CN.UTF-8", "资源包加载失败！"}}) {
        test_support::scoped_env language("LANGUAGE", locale);
        alerts.clear();
        CKalvoraApp app(services());
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(alerts, std::vector<std::string>{box}) << locale;
        EXPECT_EQ(app.LoginDlg(), nullptr);
        EXPECT_EQ(app.ExitInstance(), CKalvoraApp::kStartFailed);
    }
}

// The dialled numbers, companies and the server-message choice are kept in the data folder's history
// file, the one the login names go to.
TEST_F(startup, TheHistoriesAreKeptInTheDataFolder)
{
    CKalvoraApp app(services());
    ASSERT_TRUE(app.InitInstance());
    g_ConfigFile.phoneNumHistory = {"13800138000"};
    g_ConfigFile.SavePhoneNumHistory();
    g_ConfigFile.phoneNumHistory.clear();
    g_ConfigFile.LoadPhoneNumHistory();
    EXPECT_EQ(g_ConfigFile.phoneNumHistory, std::vector<std::string>{"13800138000"});
    EXPECT_NE(read(data / "TAMBRA_Client.ini").find("13800138000"), std::string::npos);
    app.ExitInstance();
}

TEST_F(startup, UnreadableConfigGetsDefaultsWritten)
{
    config_readable = false;
    CKalvoraApp app(services());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(called("save " + (data / "Config.ini").string()));
    app.ExitInstance();
}

TEST_F(startup, FirstStartMigratesAndNeverOverwrites)
{
    write(program / "Config.ini", "[Log]\nMakeLog=1\n");
    write(program / "Tambra_Client.ini", "history");
    write(program / "resource.xml", "<skin/>");
    write(program / "AgentIDPlaySource" / "7001" / "a.wav", "sound");
    write(data / "resource.xml", "mine");
    MigrateUserData(program.string(), data.string());
    EXPECT_TRUE(fs::is_directory(data / "Cookie"));
    EXPECT_EQ(read(data / "Config.ini"), "[Log]\nMakeLog=1\n");
    EXPECT_EQ(read(data / "TAMBRA_Client.ini"), "history");
    EXPECT_EQ(read(data / "resource.xml"), "mine");
    EXPECT_EQ(read(data / "AgentIDPlaySource" / "7001" / "a.wav"), "sound");

    // Later starts copy nothing, even what changed in the program folder.
    write(program / "Tambra_Client.ini", "changed");
    fs::remove(data / "Tambra_Client.ini");
    MigrateUserData(program.string(), data.string());
    EXPECT_FALSE(fs::exists(data / "Tambra_Client.ini"));
}

TEST(LanguageChoice, ByLocaleName)
{
    const struct {
        const char* locale;
        const char* package;
    } rows[] = {
        {"Chinese (Simplified)_China.936", "resource_cn.zip"},
        {"zh_CN.UTF-8", "resource_cn.zip"},
        {"en_US.UTF-8", "resource_en.zip"},
        {"C", "resource_en.zip"},
        {nullptr, "resource_en.zip"},
    };
    for (const auto& r : rows) EXPECT_EQ(ChooseLanguage(r.locale), r.package) << (r.locale ? r.locale : "(failed)");
}

// With the foundation's own loaders: a program folder without language packages ends the start with
// the box; one with them but without a skin description starts.
TEST_F(startup, FoundationLoadersMissingPackageAndMissingSkin)
{
    AppServices s = services();
    s.load_language = [](const std::string& path) { return ResourceLoader::GetInstance().Load(path); };
    s.load_skin = [this](const std::string& path) { calls.push_back(LoadSkinResources(path) ? "skin read" : "skin missing"); };
    {
        CKalvoraApp app(s);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(alerts, std::vector<std::string>{"Load resource zip fail!"});
        app.ExitInstance();
    }
    alerts.clear();
    for (const char* package : {"resource_en.zip", "resource_cn.zip"}) {
        fs::copy_file(fs::path(ORVANTEL_DESKTOP_RESOURCES_DIR) / package, program / package);
    }
    CKalvoraApp app(s);
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(called("skin missing"));
    EXPECT_EQ(ResourceLoader::GetInstance().GetString("PUBLIC", "IDOK"), "OK");
    app.ExitInstance();
}

TEST(LanguageChoice, LocaleVariablesInTheirOrder)
{
    const struct {
        std::map<std::string, std::string> env;
        const char* name;
    } rows[] = {
        {{{"LANG", "zh_CN.UTF-8"}}, "zh_CN.UTF-8"},
        {{{"LC_MESSAGES", "zh_CN.GB18030"}, {"LANG", "en_US.UTF-8"}}, "zh_CN.GB18030"},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, "en_GB.UTF-8"},
        {{{"LANGUAGE", "zh_CN:en_US"}, {"LC_ALL", "en_US.UTF-8"}}, "zh_CN"},
        {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "zh_SG"}}, "zh_SG"},
        {{}, ""},
    };
    for (const auto& r : rows) {
        const std::string name = UserLocaleName([&](const char* variable) -> const char* {
            const auto found = r.env.find(variable);
            return found == r.env.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(name, r.name);
    }
    EXPECT_EQ(ChooseLanguage("zh"), "resource_cn.zip");
    EXPECT_EQ(ChooseLanguage("zh_TW.UTF-8"), "resource_en.zip");  // no traditional package
}

// zh_CN need not be a locale this machine has: the name alone chooses the package.
TEST_F(startup, ChineseLocaleNameChoosesChineseWithoutTheLocale)
{
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    {
        CKalvoraApp app(services());
        ASSERT_TRUE(app.InitInstance());
        EXPECT_TRUE(called("language " + (program / "resource_cn.zip").string()));
        EXPECT_EQ(app.LoginDlg()->MainFrame()->windowTitle().toStdString(), "Orvantel");  // one name in each language
        app.ExitInstance();
    }
    for (const auto& [name, value] : saved)
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
}

// With a web login page neither window shows at the start's end: the main window's page logs in.
TEST_F(startup, WebLoginPageKeepsBothWindowsHidden)
{
    AppServices s = services();
    s.web_login_first_url = [] { return std::string("http://127.0.0.1:9/login"); };
    CKalvoraApp app(s);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.LoginDlg()->isVisible());
    EXPECT_FALSE(app.LoginDlg()->MainFrame()->isVisible());
    app.ExitInstance();
}
