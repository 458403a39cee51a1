// Buttons that cannot do what they are for say why on the status line instead of doing nothing: the
// free-colleague query the platform leaves unanswered or answers with no one free, the chat bubble
// without online service, the log folder without a file manager.

#include "frame_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CallDialogs.h"
#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/controls/PopupPlacement.h"

#include <sys/stat.h>

using namespace frame_test;
using namespace std::chrono_literals;

namespace {

QString text(const char* section, const char* key)
{
    const std::string t = GetDesktopString(section, key);
    EXPECT_NE(t, "STRING_NOT_FOUND") << key;
    return QString::fromStdString(t);
}

}  // namespace

struct status_line : frame_window {
    bool says(const QString& t) { return frame()->SystemMessageText().contains(t); }
};

TEST_F(status_line, FreeColleagueQueryUnansweredOrWithNoOneFree)
{
    CallDialogs* dialogs = dlg->Dialogs();
    dialogs->SetFreeAgentsWait(50ms);
    platform::send_message(frame(), frame_msg::WM_COMMAND, 787);
    EXPECT_TRUE(run_until([&] { return says(text("CallDialogs", "STRING_FREE_AGENTS_NO_ANSWER")); }, 2000ms));

    // An answer naming groups but no free agent: said, no empty chooser.
    dialogs->SetFreeAgentsWait(5000ms);
    platform::send_message(frame(), frame_msg::WM_COMMAND, 787);
    emit control().OnGetFullFreeAgentInfo("1::Sales::Sales::Sales,,");
    EXPECT_TRUE(says(text("CallDialogs", "STRING_NO_FREE_COLLEAGUE")));
    EXPECT_FALSE(dialogs->AgentChooser()->isVisible());
    EXPECT_TRUE(boxes.empty());

    // Free colleagues: the chooser opens under the button, and no late "no answer" follows.
    frame()->show();
    platform::send_message(frame(), frame_msg::WM_COMMAND, 787);
    emit control().OnGetFullFreeAgentInfo("1::Sales::Sales::Sales,7002(Bea),7003(Cai)");
    ASSERT_TRUE(dialogs->AgentChooser()->isVisible());
    const QRect button = GlobalRect(frame()->Control(787)), chooser = GlobalRect(dialogs->AgentChooser());
    EXPECT_EQ(chooser.top(), button.bottom() + 1);
    EXPECT_FALSE(chooser.intersects(button));
    frame()->ShowSystemMessage("-");
    dialogs->SetFreeAgentsWait(50ms);
    QTest::qWait(150);
    EXPECT_FALSE(says(text("CallDialogs", "STRING_FREE_AGENTS_NO_ANSWER")));
}

TEST_F(status_line, ChatBubbleWithoutOnlineService)
{
    platform::send_message(frame(), frame_msg::WM_COMMAND, 940);
    EXPECT_TRUE(says(text("CMainFrame", "STRING_NO_WEB_CHAT")));
    frame()->m_bWebChatEnabled = true;  // allowed, but no start page yet
    platform::send_message(frame(), frame_msg::WM_COMMAND, 940);
    EXPECT_TRUE(says(text("CMainFrame", "STRING_NO_WEB_CHAT_PAGE")));
}

TEST_F(status_line, LogFolderWithoutAFileManager)
{
    const QString why = text("CMainFrame", "STRING_NO_FILE_MANAGER").arg(QString::fromStdString(g_LogDir));
    // No opener program at all, then one that finds no file manager (xdg-open's status 3).
    const std::string failing = data.path() + "/opener";
    test_support::write_file(failing, "#!/bin/sh\nexit 3\n");
    ::chmod(failing.c_str(), 0700);
    for (const std::string& opener : {data.path() + "/no_such_program", failing}) {
        SCOPED_TRACE(opener);
        frame()->ShowSystemMessage("-");
        frame()->SetFolderOpener(opener);
        platform::send_message(frame(), frame_msg::WM_COMMAND, CMainFrame::kCmdDataFolder);
        EXPECT_TRUE(run_until([&] { return says(why); }, 5000ms));
    }
    // A file manager opens it: nothing to say.
    frame()->ShowSystemMessage("-");
    frame()->SetFolderOpener("true");
    platform::send_message(frame(), frame_msg::WM_COMMAND, CMainFrame::kCmdDataFolder);
    QTest::qWait(300);
    EXPECT_FALSE(says(why));
}
