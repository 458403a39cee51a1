#pragma once
// The desktop's start and end: the fixed start-up sequence on the UI thread, and the shutdown. The
// settings, language package, skin, log and plain box come in through AppServices: the program passes
// the desktop foundation's, tests stand-ins that record what the start-up asked of them.

#include "desktop/shell/CLoginDlg.h"

#include "desktop/foundation/SingleInstanceLock.h"
#include "desktop/foundation/UserLanguage.h"

#include <QMessageBox>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AppServices {
    std::string program_dir;
    std::string data_dir;
    std::vector<std::string> service_env;  // "NAME=value" for the service's environment
    std::function<void(const std::string& log_dir, const std::string& line)> write_log;
    std::function<bool(const std::string& path)> load_config;   // false: the file cannot be read
    std::function<bool(const std::string& path)> save_config;
    std::function<std::string()> web_login_first_url;  // [LoginSettings] WebLoginFirstUrl
    std::function<int32_t(const std::string& path)> load_language;  // negative: the package cannot be read
    std::function<void(const std::string& path)> load_skin;         // a bad skin is passed over
    std::function<void()> free_skin;
    std::function<void(const std::string& text)> alert;  // a plain box with an OK button
    std::function<void(const std::string& text)> error_box;  // StartErrorBox, once the package is loaded
    std::function<int(const std::string& config)> acquire_admin;  // administrator rights; none: not asked
};

// The box of a start that cannot begin: the text in full (a long path wraps at its slashes), the
// package's title and OK.
std::unique_ptr<QMessageBox> StartErrorBox(const std::string& text);

// The language package for a locale name (UserLocaleName): Chinese where IsChineseLocale says so, else
// English. The product's name is the same in both (g_ProductName).
std::string ChooseLanguage(const char* locale_name);

class CKalvoraApp {
public:
    static constexpr const char* kLockName = "Kalvora";
    static constexpr int32_t kStartFlags = 1;
    // Exit statuses of a start that did not begin.
    static constexpr int kStartFailed = 1;
    static constexpr int kAnotherDesktopRuns = 3;

    explicit CKalvoraApp(AppServices services);
    ~CKalvoraApp();

    // The start-up; false ends the process (through ExitInstance).
    bool InitInstance();
    // Lets the login window and the service go; the process's exit code: 0, or why the start did not
    // begin.
    int ExitInstance();

    CLoginDlg* LoginDlg() const { return login_.get(); }
    AgentSession& Session() { return session_; }
    const std::string& LogDir() const { return log_dir_; }

private:
    void Log(const std::string& line);
    bool TakeDataFolder();
    bool CannotStart(int status, const char* text_key, const std::string& said, const std::string& what, int error);
    void BringForward();

    AppServices services_;
    int exit_status_ = 0;
    std::string log_dir_;
    std::unique_ptr<CSingleInstanceLock> lock_;
    AgentSession session_;
    std::unique_ptr<CLoginDlg> login_;
};
