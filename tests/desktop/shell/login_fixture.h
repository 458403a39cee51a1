#pragma once
// The login window with the real service and the simulated platform: a program folder with the service
// beside it, Config.ini pointing the login at the simulator's redirect server, a keyring of the test's
// own, and the boxes the window showed.

#include "corvane_fixture.h"

#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/PasswordVault.h"
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/frame/CommandStates.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace login_test {

namespace fs = std::filesystem;
using shell_test::run_until;

class MemoryVault : public PasswordVault {
public:
    bool Store(const std::string& name, const std::string& secret) override
    {
        secrets[name] = secret;
        return true;
    }
    std::optional<std::string> Lookup(const std::string& name) override
    {
        const auto found = secrets.find(name);
        if (found == secrets.end()) return std::nullopt;
        return found->second;
    }
    bool Forget(const std::string& name) override { return secrets.erase(name) > 0; }
    std::map<std::string, std::string> secrets;
};

inline void use_language(const char* package)
{
    ASSERT_EQ(ResourceLoader::GetInstance().Load((fs::path(ORVANTEL_DESKTOP_RESOURCES_DIR) / package).string()), 0);
    SetDesktopTextSource([](const std::string& section, const std::string& key) {
        return ResourceLoader::GetInstance().GetString(section, key);
    });
}

inline void screenshot(QWidget& w, const std::string& name)
{
    const QString dir = ORVANTEL_SCREENSHOTS_DIR;
    QDir().mkpath(dir);
    w.grab().toImage().save(dir + "/" + QString::fromStdString(name) + ".png");
}

// What the main window's pages were told, and its system message line.
inline QStringList page_lines(const CMainFrame& frame)
{
    QStringList lines;
    for (PageView* view : frame.Views()) lines << view->Received();
    lines << frame.SystemMessageText();
    return lines;
}

// Whether each of the tool bar's ruled commands (the calls, the states, the settings ...) is enabled.
inline std::map<int, bool> command_buttons(const CMainFrame& frame)
{
    constexpr int kHighestCommand = 2000;
    std::map<int, bool> enabled;
    for (int id = 1; id < kHighestCommand; ++id)
        if (HasCommandRule(id) && frame.Control(id)) enabled[id] = frame.Control(id)->isEnabled();
    return enabled;
}

inline std::string read(const fs::path& p)
{
    std::ifstream in(p);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program folder with the service beside it, the simulated platform, Config.ini pointing the login at
// the simulator's redirect server, and a keyring of the test's own.
struct login_window : ::testing::Test {
    explicit login_window(platform_sim::agent_record agent = sim_test::test_agent()) : session("login_window", agent) {}

    shell_test::corvane_session session;
    fs::path program = fs::temp_directory_path() / ("orvantel_login_" + std::to_string(::getpid()));
    fs::path data = program / "data";
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::vector<std::pair<std::string, std::string>> boxes;  // title, text
    std::unique_ptr<CLoginDlg> dlg;

    void SetUp() override
    {
        use_language(ResourceLoader::kEnglishPackage);
        fs::remove_all(program);
        fs::create_directories(data);
        fs::create_symlink(QUORVEX_PROGRAM, program / "Quorvex");
        CEnvironment::GetInstance().SetPasswordVault(vault);
        std::ofstream(data / kConfigFileName)
            << "[LoginSettings]\nUseUserDefinedServer=1\nUserDefinedLoginServerIP="
            << session.sim->get(platform_sim::roles::redirect).address() << "\n";
    }
    void TearDown() override
    {
        dlg.reset();
        fs::remove_all(program);
    }
    void open()
    {
        dlg = std::make_unique<CLoginDlg>(program.string(), session.box.env(), data.string());
        dlg->SetMessageBox([this](const std::string& title, const std::string& text, int) {
            boxes.emplace_back(title, text);
            return 1;
        });
        ASSERT_TRUE(dlg->SetUp(1));
        dlg->show();
    }
    // The update check that starts once the window shows holds the login button (and Enter) until it
    // ends; a test that lets the window's timers run waits for it before it logs in.
    bool update_check_ended()
    {
        return run_until([&] { return dlg->m_nUpdateStage != 0 && !dlg->UpdateCheckRunning(); });
    }
    void type_login(const QString& account, const QString& password)
    {
        dlg->AccountEdit()->clear();
        dlg->PasswordEdit()->clear();
        type(dlg->AccountEdit(), account);
        type(dlg->PasswordEdit(), password);
        QTest::keyClick(dlg->PasswordEdit(), Qt::Key_Return);
    }
    // Key clicks for what a keyboard types; an input method's text (Chinese) arrives whole.
    static void type(COVEditCtrl* edit, const QString& text)
    {
        bool ascii = true;
        for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) QTest::keyClicks(edit, text);
        else edit->insert(text);
    }
    bool main_frame_shows(const QString& line)
    {
        for (const QString& l : page_lines(*dlg->MainFrame()))
            if (l.contains(line)) return true;
        return false;
    }
};

}  // namespace login_test
