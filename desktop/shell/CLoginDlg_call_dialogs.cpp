// The call dialogs made with the main window: its commands, hot key, messages and colleagues' lines,
// and the control's free agents, information, notices and server messages reach them.

#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/frame/ControlEventRelay.h"

#include "desktop/browsers_dialogs/dialogs/CPhoneNumHistoryDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSvrmsgShowDlg.h"
#include "desktop/foundation/Globals.h"

#include <QLineEdit>

namespace {

constexpr int kNumberEdit = 518, kSmsButton = 491, kSettingsButton = 576, kDialPadButton = 337, kFreeAgentsButton = 787;

}  // namespace

// Both main_frame_ and relay_ are dereferenced without a check, so they must exist before this
// runs.
void CLoginDlg::wire_call_dialogs()
{
    CallDialogs::Frame frame;
    frame.window = main_frame_.get();
    // The cast gives null when the control is not a QLineEdit, so number_edit may be null.
    frame.number_edit = qobject_cast<QLineEdit*>(main_frame_->Control(kNumberEdit));
    frame.sms_button = main_frame_->Control(kSmsButton);
    frame.dial_pad_button = main_frame_->Control(kDialPadButton);
    frame.free_agents_button = main_frame_->Control(kFreeAgentsButton);
    frame.status_line = [this](const std::string& t) { main_frame_->ShowSystemMessage(t, "system"); };
    // Read at each call instead of copied here, so a login under another account gives the new
    // name.
    frame.own_name = [this] { return session_->m_strAgentAccount; };
    frame.change_tip = [this](const std::string& html) {
        main_frame_->ShowBalloon(main_frame_->Control(kSettingsButton), QString::fromStdString(html));
    };
    // Looks box_ up at each call, so a box set later through SetMessageBox also serves these
    // dialogs.
    const auto box = [this](const std::string& t, const std::string& x, int c) { return box_(t, x, c); };
    // The frame is moved from here, so every field has to be filled above this line.
    dialogs_ = std::make_unique<CallDialogs>(panel_, std::move(frame), g_ConfigFile, box);
    CallDialogs* d = dialogs_.get();
    // Passing d as the context object ties each connection to its life: Qt drops them when
    // dialogs_ is destroyed or replaced, so no lambda runs with a dangling d.
    connect(main_frame_.get(), &CMainFrame::command, d, [d](int id) { d->OnCommand(id); });
    connect(main_frame_.get(), &CMainFrame::hotKey, d, [d](int id) { d->OnHotKey(id); });
    connect(main_frame_.get(), &CMainFrame::pageMessage, d, [d](uint32_t m, intptr_t, intptr_t) { d->OnWindowMessage(m); });
    connect(main_frame_.get(), &CMainFrame::chatMessage, d, &CallDialogs::OnChatMessage);
    connect(main_frame_.get(), &CMainFrame::freeAgents, d, &CallDialogs::OnFreeAgents);
    connect(&corvane_, &CCorvane::OnReceiveInfo, d, &CallDialogs::OnReceiveInfo);
    connect(&corvane_, &CCorvane::OnUserLoginInfo, d, [d](int16_t type, std::string) { d->OnUserLoginInfo(type); });
    // A call that comes, changes or ends leaves no number list open over the page.
    connect(&corvane_, &CCorvane::OnClientStateChange, d, [d] { d->NumberHistory()->hide(); });
    // A handler instead of a signal connection, because its result goes back to the relay. It
    // captures the login window, not d, so it does not end with dialogs_.
    relay_->SetMessageDialog([this](const std::string& sender, const std::string& t, bool with_check) {
        return ShowServerMessage(sender, t, with_check, main_frame_.get());
    });
}
