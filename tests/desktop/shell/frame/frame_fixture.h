#pragma once
// The main window behind a login window with no service: the test raises the control's events itself
// and reads what the window, its pages and its status line show.

#include "../login_fixture.h"

#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Globals.h"
#include "desktop/shell/frame/CMainFrame.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "platform/qt/window_message.h"
#include "platform/test_support.h"

namespace frame_test {

using namespace login_test;

struct frame_window : ::testing::Test {
    test_support::temp_dir data;
    std::unique_ptr<CLoginDlg> dlg;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<int> commands;

    void SetUp() override
    {
        shell_test::app();
        g_LogDir = data.path();
        CEnvironment::GetInstance().SetPasswordVault(std::make_shared<MemoryVault>());
        open_window(ResourceLoader::kEnglishPackage);
    }
    // The windows made anew in the package's language.
    void open_window(const char* package)
    {
        dlg.reset();
        use_language(package);
        dlg = std::make_unique<CLoginDlg>(data.path() + "/no_program", std::vector<std::string>{}, data.path());
        dlg->SetMessageBox([this](const std::string& title, const std::string& text, int) {
            boxes.emplace_back(title, text);
            return 1;
        });
        QObject::connect(frame(), &CMainFrame::command, [this](int id) { commands.push_back(id); });
    }
    void TearDown() override
    {
        dlg.reset();
        g_LogDir.clear();
    }
    CMainFrame* frame() { return dlg->MainFrame(); }
    CCorvane& control() { return dlg->Control(); }
    // A page to hear the status texts.
    PageView* open_page() { return frame()->OpenUrlInNewView("https://pages.example/", PageView::kOtherPage); }
    bool page_heard(const QString& text)
    {
        for (const QString& l : page_lines(*frame()))
            if (l == text) return true;
        return false;
    }
    static void settle() { QApplication::processEvents(); }
    std::string log_text() const { return test_support::read_file(data.path() + "/" + kGuiLogFile); }
};

}  // namespace frame_test
