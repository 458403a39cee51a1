/*
 * Connects the control's signals to handlers that pass each event on to the main window as a
 * posted or sent message, copied data, a page status line, a balloon or a box. Some handlers also
 * leave marks in the session or the frame for later commands to read. The constructor makes the
 * connections with the frame as their context object, so they end when the frame is destroyed; the
 * lambdas capture the relay itself, so it has to live as long as signals can arrive.
 * OnUserLoginInfo is the widest path: the notice type selects the action and decides how the
 * accompanying text is read.
 */
#include "desktop/shell/frame/ControlEventRelay.h"

#include "desktop/shell/frame/CMainFrame.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "desktop/shell/CCorvane.h"
#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/session/AgentSession.h"

#include "desktop/browsers_dialogs/dialogs/CSvrmsgShowDlg.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/ConfigFile.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Globals.h"
#include "platform/qt/window_message.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QTime>

#include <map>

using namespace frame_msg;

namespace {

constexpr const char* kBoxSection = "CMyMsgBoxDlg";
constexpr const char* kHelpSection = "HelpTooltip";
constexpr int kDialButton = 481, kNetPicture = 838, kNumberEdit = 518, kDialPad = 337;
constexpr int kResetCommand = 749, kCancelMuteCommand = 738;
// Agent states compared with m_nState. A reset and a dial asked for by the server accept different
// sets of them.
constexpr int kWaiting = 1, kParking = 3, kForeProcess = 6, kBackProcess = 7;

// Types of notice handled in OnUserLoginInfo. A type outside this list reaches the default branch
// and has no effect.
enum Notice : int16_t {
    kLimitVersion = 11, kSecondDomain = 13, kTryAgain = 21, kDialRefused = 26, kResetAsked = 27,
    kLoginAgain = 30, kNoDialPad = 31, kBadNetwork = 34, kAutoRest = 38, kHideNumbers = 41, kIvrReturn = 42,
    kMonitored = 44, kHoldBan = 45, kOutsideLeft = 47, kReset = 52, kAcdDial = 54,
};

// Refusal code, as the notice's text gives it, to the key of the message for the agent. Codes are
// compared as whole strings, so "10" is an entry of its own; a code with no entry opens no box.
const std::map<std::string, const char*> kRefusals = {
    {"2", "STRING_FORBIDDEN_DIAL_TIME_SLOT"}, {"3", "STRING_FORBIDDEN_DIAL_NAME_LIST"},
    {"4", "STRING_NO_BALANCE"},               {"5", "STRING_FORBIDDEN_DIAL_MNO_SLOT"},
    {"6", "STRING_FORBIDDEN_DIAL_EXCEEDING_LIMIT"}, {"10", "STRING_FORBIDDEN_DIAL_CALLER_IN_BALCKLIST"}};

std::string text(const char* section, const std::string& key)
{
    return GetDesktopString(section, key);
}

// The format must take exactly three ints, in the order hour, minute, second: ": %02d:%02d:%02d"
// at five past nine and seven seconds gives ": 09:05:07".
std::string now_hms(const char* format)
{
    const QTime t = QTime::currentTime();
    return QString::asprintf(format, t.hour(), t.minute(), t.second()).toStdString();
}

// The server's message in a box of its own; "do not show again" when asked.
bool show_server_message(const std::string& sender, const std::string& body, bool with_check)
{
    QMessageBox box(QMessageBox::Information, QString::fromStdString(sender), QString::fromStdString(body));
    QCheckBox* again = nullptr;
    if (with_check) {
        again = new QCheckBox(QString::fromStdString(text("CMainFrame", "STRING_DONT_SHOW_AGAIN")));
        // The box takes ownership of the check box, so it needs no delete here, and it must be
        // read before the box goes out of scope.
        box.setCheckBox(again);
    }
    // Blocks the caller until the agent closes the box, while events go on being handled
    // underneath.
    box.exec();
    return again != nullptr && again->isChecked();
}

}  // namespace

ControlEventRelay::ControlEventRelay(CCorvane& control, AgentSession& session, CMainFrame& frame, message_box box)
    : control_(control), session_(session), frame_(frame), box_(std::move(box)), dialog_(show_server_message)
{
    QObject::connect(&control, &CCorvane::OnQueueSize, &frame, [this](int32_t n) { OnOnQueueSize(n); });
    QObject::connect(&control, &CCorvane::OnGetGroupInfo, &frame, [this](const std::string& t) {
        frame_.PageEvent("Type=ActionEvent&Status=GetGroupInfo&Param=" + t);
    });
    QObject::connect(&control, &CCorvane::OnGetOneGroupFreeAgentInfo, &frame, [this](const std::string& t) {
        frame_.PageEvent("Type=ActionEvent&Status=GetOneGroupFreeAgentInfo&Param=" + t);
    });
    QObject::connect(&control, &CCorvane::OnGetFullFreeAgentInfo, &frame,
                     [this](const std::string& t) { OnOnGetFullFreeAgentInfo(t); });
    QObject::connect(&control, &CCorvane::OnGetFullTalkingAgentInfo, &frame,
                     [this](const std::string& t) { OnOnGetFullTalkingAgentInfo(t); });
    QObject::connect(&control, &CCorvane::OnAudioLostRate, &frame, [this](const std::string& t) { OnOnAudioLostRate(t); });
    QObject::connect(&control, &CCorvane::OnPreOutDialEnd, &frame, [this](const std::string& t) { OnOnPreOutDialEnd(t); });
    QObject::connect(&control, &CCorvane::OnAgentOutdialConf, &frame,
                     [this](const std::string& t) { OnOnAgentOutdialConf(t); });
    QObject::connect(&control, &CCorvane::OnACDSendStrMsg, &frame,
                     [this](const std::string& s, const std::string& t) { OnOnACDSendStrMsg(s, t); });
    QObject::connect(&control, &CCorvane::OnLoginSendStrMsg, &frame,
                     [this](int32_t id, const std::string& s, const std::string& t) { OnOnLoginSendStrMsg(id, s, t); });
    QObject::connect(&control, &CCorvane::OnReceiveInfo, &frame,
                     [this](const std::string& c, const std::string& d) { OnOnReceiveInfo(c, d); });
    QObject::connect(&control, &CCorvane::OnUserLoginInfo, &frame, [this](int16_t type, const std::string& t) {
        OnUserLoginInfo(type, CLoginDlg::ReplaceLanguageTokens(t));
    });
}

void ControlEventRelay::OnOnQueueSize(int32_t count)
{
    // Posted with the count as the message's number, so no memory has to outlive this call.
    platform::post_message(&frame_, WM_QUEUE_COUNT, count);
}

void ControlEventRelay::OnOnGetFullFreeAgentInfo(const std::string& list)
{
    // The frame gets the list even when it is empty, so that it can show that no agent is left;
    // the pages are told only of a list with content.
    frame_.OnCopyData(COPYDATA_FREE_AGENTS, {"1", session_.m_strDepartment, list});
    if (!list.empty()) frame_.PageEvent("Type=ActionEvent&Status=GetAllFreeAgentInfo&Param=" + list);
}

void ControlEventRelay::OnOnGetFullTalkingAgentInfo(const std::string& list)
{
    frame_.OnCopyData(COPYDATA_TALKING_AGENTS, {list});
    if (!list.empty()) frame_.PageEvent("Type=ActionEvent&Status=GetAllTalkingAgentInfo&Param=" + list);
}

void ControlEventRelay::OnOnAudioLostRate(const std::string& rate)
{
    // The message carries a pointer and may be handled after rate is gone, hence the copy on the
    // heap. Nothing here deletes it: ownership goes with the message to whoever handles
    // WM_NET_STATUS.
    platform::post_message(&frame_, WM_NET_STATUS, reinterpret_cast<intptr_t>(new std::string(rate)));
}

void ControlEventRelay::OnOnPreOutDialEnd(const std::string& t)
{
    WriteGuiLog("CLoginDlg::OnOnPreOutDialEnd " + t);
    platform::post_message(&frame_, WM_PRE_OUTDIAL_END);
}

void ControlEventRelay::OnOnAgentOutdialConf(const std::string& call_id)
{
    // Stored before the message goes out, so the session already holds the new call id while the
    // frame handles it.
    session_.m_strCallId = call_id;
    // Sent, not posted: the pointer is to the caller's string and is good only until this handler
    // returns.
    platform::send_message(&frame_, WM_OUTDIAL_OPEN_URL, reinterpret_cast<intptr_t>(call_id.c_str()));
}

void ControlEventRelay::OnOnACDSendStrMsg(const std::string& sender, const std::string& t)
{
    dialog_(sender, t, false);
}

// A message the agent asked not to see again (same id, show flag off) is dropped.
void ControlEventRelay::OnOnLoginSendStrMsg(int32_t id, const std::string& sender, const std::string& t)
{
    ShowLoginNotice(g_ConfigFile, false, id, sender, t, dialog_);
}

void ControlEventRelay::OnOnReceiveInfo(const std::string& command, const std::string& data)
{
    // A command without data, or data without a command, is dropped.
    if (command.empty() || data.empty()) return;
    // The speech-to-text window and the trunk dialog come with their own windows; the page hears
    // the speech result now.
    if (command == "ATTEngineOnResult") frame_.PageEvent("Type=ActionEvent&Status=WebATTEngineOnResult&Param=" + data);
}

void ControlEventRelay::balloon(int control_id, const std::string& html, bool)
{
    QWidget* target = frame_.Control(control_id);
    // Without the control, or while the frame is not visible, the balloon is skipped and not kept
    // for later.
    if (!target || !frame_.isVisible()) return;
    frame_.ShowBalloon(target, QString::fromStdString(html));
}

// Now where the state allows it; else once the agent is free again (event 5).
void ControlEventRelay::reset_request()
{
    const int state = session_.m_nState;
    if (state == kWaiting || state == kParking || state == kBackProcess) {
        control_.ActionReset();
    } else if (state == kForeProcess) {
        // After a call, the reset goes out at once only if the previous state was 0 or 1 and the
        // call was not marked as a tool-bar dial. Otherwise this branch does nothing, and it does
        // not set the pending mark either.
        if ((session_.m_nPrevState == 0 || session_.m_nPrevState == 1) && !session_.m_bToolbarDial) control_.ActionReset();
    } else {
        session_.m_bResetPending = true;
    }
}

// The meaning of t depends on the type: an address, a refusal code, a "0"/"1" switch, a digit, a
// number to dial or plain text for the log.
void ControlEventRelay::OnUserLoginInfo(int16_t type, const std::string& t)
{
    const CEnvironment& env = CEnvironment::GetInstance();
    switch (type) {
    case kLimitVersion: WriteGuiLog("limitVersion:" + t); break;
    case kSecondDomain:
        // The server's address becomes the web base unless the user's own page is switched on and
        // has an address. With the switch on but UserDefinedFirstUrl empty, the server's address
        // is still taken. The log line is written in either case.
        if (!t.empty() && !(env.UseUserDefinedWebPage && !env.UserDefinedFirstUrl.empty())) frame_.m_strWebBase = t;
        WriteGuiLog("CLoginDlg::OnOnUserLoginInfo 第二域名地址:" + t);
        break;
    case kTryAgain:
        balloon(kDialButton, "<font color=red><b>" + text(kHelpSection, "HELP_TOOLTIP_TRYAGAIN") + "</b></font><br>" + t,
                true);
        break;
    case kDialRefused: {
        const auto reason = kRefusals.find(t);
        if (reason != kRefusals.end()) box_(text(kBoxSection, "STRING_ALERT"), text(kBoxSection, reason->second), 0);
        break;
    }
    // Goes through the frame as a tool-bar command, and so is subject to that command's rule,
    // whereas kReset below calls the control through reset_request.
    case kResetAsked: platform::post_message(&frame_, WM_COMMAND, kResetCommand); break;
    case kLoginAgain:
        balloon(kNetPicture,
                "<font color=red><b>" + text(kHelpSection, "HELP_TOOLTIP_LOGINAGAIN") + now_hms(":%02d: %02d : %02d") +
                    "</b></font>",
                true);
        WriteGuiLog("座席端与Lumastra中心服务通讯不佳,请注意网络是否稳定.");
        break;
    case kNoDialPad:
        // Switches off both ways of typing a number, the edit and the pad; no notice here switches
        // them on again.
        frame_.Control(kNumberEdit)->setEnabled(false);
        frame_.Control(kDialPad)->setEnabled(false);
        break;
    case kBadNetwork:
        balloon(kNetPicture,
                "<font color=red><b>" + text(kHelpSection, "HELP_TOOLTIP_BADNETWORK") + now_hms(": %02d:%02d:%02d") +
                    "</b></font>",
                true);
        break;
    case kAutoRest: frame_.m_bAutoRestTip = true; break;
    // Works in both directions: "1" hides the numbers and any other text, even an empty one, shows
    // them again. Compare kHoldBan, which can only set its mark.
    case kHideNumbers: session_.m_bHideNumbers = t == "1"; break;
    case kIvrReturn:
        // Accepts one digit from 1 to 7: "3" stores 3, while "0", "12" or an empty text leaves the
        // earlier value in place.
        if (t.size() == 1 && t[0] >= '1' && t[0] <= '7') session_.m_nIvrReturn = t[0] - '0';
        break;
    // Only "0" reports the end of monitoring to the page; any other text reports it as on.
    case kMonitored: frame_.PageEvent(t == "0" ? "Type=Agentmonit=0" : "Type=Agentmonit=1"); break;
    case kHoldBan:
        if (t == "1") frame_.m_bHoldBanned = true;
        break;
    case kOutsideLeft:
        WriteGuiLog("有外线离开，恢复静音！");
        // The paid conference is over: the agent's unmute is no longer held back.
        frame_.Telephony()->m_bPayConference = false;
        // Posted after the mark is cleared, because the frame tests a posted command against its
        // rule and the paid conference is one of the rules' inputs.
        platform::post_message(&frame_, WM_COMMAND, kCancelMuteCommand);
        break;
    case kReset: reset_request(); break;
    case kAcdDial:
        WriteGuiLog("ACD通知客户端进行外呼。");
        if (t.empty()) break;
        // Dialing is allowed in states 1, 6 and 7. In any other, such as 3 (parking), where a
        // reset would be accepted, the agent sees a refusal and the number is not kept for later.
        if (session_.m_nState == kWaiting || session_.m_nState == kForeProcess || session_.m_nState == kBackProcess)
            frame_.DialText(t);
        else
            box_(text(kBoxSection, "STRING_MSG"), text(kBoxSection, "STRING_ACD_DIAL_REFUSED"), 0);
        break;
    default: break;
    }
}
