// The call dialogs as the main window opens them after a real login: its tool-bar commands, hot key
// and messages, and the control's events reaching them.

#include "desktop/shell/login_fixture.h"

#include "desktop/browsers_dialogs/dialogs/COutDialAgentDlg.h"
#include "desktop/browsers_dialogs/dialogs/CConvertVoiceTextDlg.h"
#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneNumHistoryDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"
#include "desktop/browsers_dialogs/dialogs/CallDialogs.h"
#include "desktop/browsers_dialogs/dialogs/ChooserItem.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/PopupPlacement.h"
#include "desktop/shell/frame/FrameDialogs.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "platform/qt/window_message.h"
#include "service/protocol/msg_numbers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QTextEdit>

using namespace login_test;
using shell_test::run_until;

namespace {

void command(CMainFrame& frame, int id) { platform::send_message(&frame, frame_msg::WM_COMMAND, id); }

}  // namespace

TEST_F(login_window, MainWindowOpensTheCallDialogs)
{
    open();
    type_login("7001", "s3cret");
    ASSERT_TRUE(run_until([&] { return dlg->MainFrame()->isVisible() && dlg->m_nState == 1; }));
    CMainFrame& frame = *dlg->MainFrame();
    CallDialogs& dialogs = *dlg->Dialogs();
    auto* number = qobject_cast<QLineEdit*>(frame.Control(518));
    ASSERT_NE(number, nullptr);

    // The trunks the service sent after the login are in the trunk dialog.
    EXPECT_TRUE(run_until([&] { return dialogs.GatewaySettings()->Chosen()->count() == 1; }));

    // The dial pad drops down under its button and its keys write into the number edit.
    command(frame, CallDialogs::kDialPad);
    ASSERT_TRUE(dialogs.DialPad()->isVisible());
    EXPECT_EQ(dialogs.DialPad()->pos(), PopupPlace(frame.Control(CallDialogs::kDialPad), dialogs.DialPad()->size()));
    dialogs.DialPad()->Key(445)->click();
    EXPECT_EQ(number->text(), "5");
    dialogs.DialPad()->Key(746)->click();  // its own close key goes through the main window
    EXPECT_FALSE(dialogs.DialPad()->isVisible());

    command(frame, CallDialogs::kSms);
    EXPECT_TRUE(dialogs.Sms()->isVisible());

    // The free agents are asked of the ACD; the control's answer opens the chooser, whose choice dials.
    command(frame, CallDialogs::kFreeAgents);
    EXPECT_TRUE(session.sim->get(platform_sim::roles::acd)
                    .wait_for({quorvex::Class_Client, quorvex::Type_Client_GetDepartNAgentInfo}, e2e::kProcessWait));
    // The simulated ACD answers no free-agent query: its event as the control raises it.
    dialogs.OnFreeAgents("Sales", "1::Sales::Sales::Sales,7002(Wang),7003");
    ASSERT_TRUE(dialogs.AgentChooser()->isVisible());
    ASSERT_EQ(dialogs.AgentChooser()->Items().size(), 3u);
    dialogs.AgentChooser()->OnAgentClicked(COutDialAgentDlg::kFirstItemId + 1);
    EXPECT_EQ(number->text(), "7002");
    EXPECT_FALSE(dialogs.AgentChooser()->isVisible());
    EXPECT_TRUE(session.box.wait_for_log("dispidActionCallOtherAgent"));  // an agent of the own group

    // The speech window exists after the login; its hot key shows it.
    ASSERT_NE(dialogs.SpeechWindow(), nullptr);
    emit frame.hotKey(CallDialogs::kSpeechHotKey);
    EXPECT_TRUE(dialogs.SpeechWindow()->isVisible());

    // The number history on its message; a colleague's line goes into the text chat.
    platform::send_message(&frame, CallDialogs::kToggleNumberHistory);
    EXPECT_TRUE(dialogs.NumberHistory()->isVisible());
    frame.ShowSystemMessage("are you there?", "7002", 0);
    EXPECT_EQ(dialogs.TextChat()->History()->toPlainText(), "7002:\nare you there?\n");

    // The settings' trunk button opens the trunk dialog.
    command(frame, 576);
    CSettingsDlg* settings = frame.Dialogs()->SettingsDlg();
    ASSERT_NE(settings, nullptr);
    settings->findChild<QPushButton*>("1029")->click();
    EXPECT_TRUE(dialogs.GatewaySettings()->isVisible());
    settings->OnCancel();
}
