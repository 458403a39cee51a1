// The call dialogs through the shell's control front, against the real service and the simulated
// platform: after a real login, the trunks offered and the choice the service keeps, and in a call a
// chat line both ways, a key tone, a transfer to the voice menu; text messages refused at once.

#include "dialogs_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CGatewaySettingsDlg.h"
#include "desktop/browsers_dialogs/dialogs/CPhoneKeyBoardDlg.h"
#include "desktop/browsers_dialogs/dialogs/CSendSMSDlg.h"
#include "desktop/browsers_dialogs/dialogs/CTextParlone.h"
#include "desktop/browsers_dialogs/dialogs/CTransferToIVRDlg.h"
#include "desktop/controls/CXPBitmapButton.h"
#include "desktop/controls/CXPButton.h"
#include "service/protocol/chat_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/transfer_messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <fstream>
#include <sstream>

using namespace platform_sim;
using namespace quorvex;
using shell_test::run_until;

namespace {

constexpr int16_t kWaiting = 1, kRinging = 2, kTalking = 4;

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Accepts the transfer dialog once it is open, as it came.
void accept_transfer_dialog()
{
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* open = qobject_cast<CTransferToIVRDlg*>(w); open && open->isVisible()) open->OnOK();
        }
    });
}

}  // namespace

TEST(CallDialogsControl, DialogsReachTheServiceInACall)
{
    dialogs_test::use_language("resource_en.zip");
    shell_test::corvane_session s("call_dialogs_control");
    ControlPanel<CCorvane> panel(s.corvane);
    CGatewaySettingsDlg gateway(panel);
    CTextParlone chat;
    int16_t state = 0;
    QObject::connect(&s.corvane, &CCorvane::OnLogin, [&](BOOL ok, int16_t) {
        if (ok) s.corvane.ActionLogonAgain();
    });
    QObject::connect(&s.corvane, &CCorvane::OnClientStateChange, [&](int16_t st) { state = st; });
    QObject::connect(&s.corvane, &CCorvane::OnReceiveInfo, [&](const std::string& command, const std::string& data) {
        if (command == "UpdateTrunksFromService") gateway.LoadTrunks(data);
    });
    QObject::connect(&s.corvane, &CCorvane::OnChatMsgDelivered, [&](const std::string& sender, const std::string& t, BOOL) {
        if (sender != "system") chat.AppendMessage(sender + ":", t, 0, 0, 0);  // as the main window passes them
    });
    ASSERT_TRUE(s.start());
    s.logon();
    ASSERT_TRUE(run_until([&] { return state == kWaiting; }));

    // The service's trunks after the login: the login's caller number, chosen; saved, the service keeps it.
    ASSERT_TRUE(run_until([&] { return gateway.Chosen()->count() == 1; }));
    EXPECT_EQ(gateway.Chosen()->item(0)->text(), "01000000000");
    gateway.SaveTrunks(true);
    const std::filesystem::path config = std::filesystem::path(s.box.env()[0].substr(26)) / "Orvantel" / "Config.ini";
    EXPECT_TRUE(run_until([&] {
        const std::string text = read_file(config);
        return text.find("trunks=") != std::string::npos && text.find("01000000000") != std::string::npos;
    }));

    // A customer's call, answered.
    scripted_call customer;
    customer.agent = "7001";
    ASSERT_TRUE(s.sim->deliver_call(customer));
    ASSERT_TRUE(run_until([&] { return state == kRinging; }));
    s.corvane.ActionOffHook();
    ASSERT_TRUE(run_until([&] { return state == kTalking; }));

    // A key of the pad in the call: its tone goes out.
    QLineEdit number;
    CPhoneKeyBoardDlg pad(panel, number);
    pad.Key(445)->click();
    EXPECT_TRUE(s.box.wait_for_log("send dtmf code( 53 )"));
    EXPECT_EQ(number.text(), "5");

    // Text messages: the service has no way to send them, and the agent hears so at once.
    dialogs_test::box_log boxes;
    CSendSMSDlg sms(panel, boxes.function());
    sms.Numbers()->setText("13800000001");
    sms.Message()->setPlainText("hi");
    sms.OnSend();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].second, "Text messages cannot be sent: the agent service does not offer them.");
    EXPECT_TRUE(sms.SendButton()->isEnabled());

    // The transfer to the voice menu with the dialog: no lists to offer (said in the dialog), the call leaves.
    accept_transfer_dialog();
    ASSERT_TRUE(TransferToIVR(panel, true, nullptr));
    const auto transfer = s.sim->get(roles::user_state).wait_for({Class_Client, Type_Client_TransferCall}, e2e::kProcessWait);
    ASSERT_TRUE(transfer);
    CTransferToIVRDlg refused(panel);
    EXPECT_FALSE(refused.Refusal()->isHidden());
    ASSERT_TRUE(run_until([&] { return state != kTalking; }));
    if (state != kWaiting) s.corvane.ActionUnProcess();
    ASSERT_TRUE(run_until([&] { return state == kWaiting; })) << state;

    // A colleague's call: a chat line both ways while it rings.
    scripted_call peer;
    peer.agent = "7001";
    peer.caller = "peer";
    peer.caller_type = 1;
    ASSERT_TRUE(s.sim->deliver_call(peer));
    ASSERT_TRUE(run_until([&] { return state == kRinging; }));
    chat.Input()->setPlainText("hello there");
    ASSERT_TRUE(SendTextChat(chat, panel, "7001"));
    const auto line = s.sim->get(roles::text_chat).wait_for({Class_Client, Type_Client_TextChat}, e2e::kProcessWait);
    ASSERT_TRUE(line);
    const auto* words = line->as<SIPCCMsg_Client_TextChat>();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->ChatWords, "hello there");
    EXPECT_TRUE(run_until([&] { return chat.History()->toPlainText().contains("peer:echo: hello there"); }));
    EXPECT_TRUE(chat.History()->toPlainText().startsWith("7001:\nhello there\n"));
}
