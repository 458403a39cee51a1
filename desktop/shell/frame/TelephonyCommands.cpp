/*
 * Turns tool-bar commands, typed numbers and page messages into calls on the telephony control,
 * and the control's state events back into button states. A command goes through Run, which tests
 * its rule, notes that a reply is awaited and calls the control; on_state later clears that note,
 * updates the marks of the current call and re-applies the rules. Page requests enter through
 * OnPageMessage or on_record and either post commands to the frame or start a dial or transfer
 * directly. The marks for outside party, incoming call and page conference are shared by these
 * paths and decide how a later hang-up or state change is handled.
 */
#include "desktop/shell/frame/TelephonyCommands.h"

#include "desktop/shell/frame/CMainFrame.h"
#include "desktop/shell/frame/DialTargets.h"
#include "desktop/shell/frame/FrameButton.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "desktop/shell/session/AgentSession.h"
#include "desktop/shell/CCorvane.h"

#include "desktop/controls/CMyMsgBoxDlg.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/controls/PopupPlacement.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/OssSetting.h"
#include "desktop/foundation/Utilities.h"
#include "platform/qt/window_message.h"
#include "service/protocol/control_link_ids.h"

#include <QLineEdit>
#include <QMenu>

#include <algorithm>
#include <initializer_list>

using namespace frame_msg;

namespace {

// The order is the numbering: the session's integer state is compared with these names, so Waiting
// is 1, Talking is 4 and Holding is 8. Inserting or moving a name shifts the values after it and
// breaks those comparisons.
enum State {
    NoLogin, Waiting, Ringing, Parking, Talking, OpTalking, ForeProcess, BackProcess, Holding, Held, Dialing,
    DialUnderHold, TalkUnderHold, ConnSucc_NoSend, PreDial, ConferencePreside, ConferenceJoin, IVRnWait
};

constexpr const char* kTips = "HelpTooltip";
constexpr const char* kBoxes = "CMyMsgBoxDlg";
constexpr const char* kOwnTexts = "TelephonyCommands";
// Menu item i posts command 810 + i, so the ten items take 810 to 819 and no other command may use
// those numbers.
constexpr int kFirstReason = 810, kReasonItems = 10;
constexpr int kRoleWithoutMonitoring = 2;
constexpr int16_t kCustomerParty = 2;
// Refusals of a dial in the control's notices (event 18).
constexpr int16_t kDialRefused = 21, kDialRefusedBusy = 26;
constexpr const char* kPageForm = "~";  // a hidden number as the pages write it

// Buttons whose rules the frame applies.
constexpr int kRuled[] = {481, 483, 504, 485, 487, 495, 496, 500, 506, 488, 577, 578, 756, 737, 738,
                          854, 855, 491, 576, 785, 749, 787, 325, 335, 751, 1080, 355, 356};
// Commands answered by a state event: one request until it comes.
constexpr int kAwaitReply[] = {481, 483, 504, 485, 487, 495, 496, 500, 506, 488, 577, 578, 756, 854, 855};

// The page's action words and their commands.
struct Action {
    const char* word;
    int command;
};
// Words are compared exactly, case included: "Hold" posts 500, while "hold" matches nothing and
// posts nothing.
constexpr Action kActions[] = {{"Park", 483},      {"Unpark", 504},   {"Process", 495},    {"Unprocess", 496},
                               {"Offhook", 487},   {"Onhook", 485},   {"Hold", 500},       {"Unhold", 506},
                               {"Transfer", 488},  {"Mute", 737},     {"Cancelmute", 738}, {"Twicecheck", 756},
                               {"Reset", 749},     {"Exit", 502}};

bool in(int state, std::initializer_list<int> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

// A page's argument: a text, or a number where the bridge record carried one (which, as in the pages'
// own interface, stands for no text). No text lives in the first 64 KiB of the address space.
constexpr intptr_t kFirstAddress = 0x10000;
std::string arg(intptr_t p) { return p >= kFirstAddress ? std::string(reinterpret_cast<const char*>(p)) : std::string(); }

std::string texts(const char* section, const char* key) { return GetDesktopString(section, key); }

}  // namespace

// The control is fetched through a function at each use instead of being kept, so a null result
// has to be expected where it is fetched. The frame is the Qt parent of this object and of the
// reason menu, and so deletes both.
TelephonyCommands::TelephonyCommands(CMainFrame& frame, AgentSession& session, std::function<CCorvane*()> control)
    : QObject(&frame), frame_(frame), session_(session), control_(std::move(control)), reasons_(new QMenu(&frame))
{
    // The default box; SetMessageBox replaces it. Callers read a result of 1 as confirmation.
    box_ = [](const std::string& title, const std::string& text, int with_cancel) {
        return ShowMyMsgBox(title, text, with_cancel);
    };
    reasons_->setObjectName("reasons");
    for (int i = 0; i < kReasonItems; ++i) {
        QAction* a = reasons_->addAction(QString());
        connect(a, &QAction::triggered, this, [this, i] { platform::post_message(&frame_, WM_COMMAND, kFirstReason + i); });
    }
    reply_timer_.setSingleShot(true);
    reply_timer_.setInterval(static_cast<int>(kReplyWait.count()));
    // If no state event answers in time, dropping the pending command and re-applying the rules
    // gives the user the buttons back; without this a lost answer would leave them disabled until
    // the next state change.
    connect(&reply_timer_, &QTimer::timeout, this, [this] {
        pending_ = 0;
        ApplyStates();
    });
    page_dial_timer_.setSingleShot(true);
    page_dial_timer_.setInterval(static_cast<int>(kPageDialWait.count()));
    connect(&page_dial_timer_, &QTimer::timeout, this, [this] {
        WriteGuiLog("page dial: no end came; further page dials are taken again");
        set_busy(false);
    });
    dial_guard_timer_.setSingleShot(true);
    dial_guard_timer_.setInterval(static_cast<int>(kDialGuardWait.count()));
    connect(&dial_guard_timer_, &QTimer::timeout, this, [this] { frame_.m_bDialGuard = false; });

    connect(&frame_, &CMainFrame::command, this, &TelephonyCommands::Run);
    connect(&frame_, &CMainFrame::dialText, this, &TelephonyCommands::DialPstnTarget);
    connect(&frame_, &CMainFrame::record, this, &TelephonyCommands::on_record);
    connect(&session_, &AgentSession::stateChanged, this, &TelephonyCommands::on_state);
    // A reset the service does not offer stays disabled (its rule), and its tip says why.
    if (auto* reset = qobject_cast<FrameButton*>(button(749)); reset && !CCorvane::IsServed(quorvex::dispidActionReset))
        reset->SetCommandTip(QString::fromStdString(texts("CToolTipCtrl", "RESET_NOT_SERVED")));
    if (auto* number = qobject_cast<QLineEdit*>(frame_.Control(518)))
        connect(number, &QLineEdit::textChanged, this, &TelephonyCommands::ApplyStates);
    // These signals are connected once, so they are heard only if the control already exists when
    // this object is built.
    if (CCorvane* c = control_()) {
        connect(c, &CCorvane::OnUserLoginInfo, this, [this](int16_t type, const std::string&) {
            // A refused dial may bring no state change, so these two notices also end the page
            // dial's busy time; otherwise further page dials would be dropped until the timer ran
            // out.
            if (type == kDialRefused || type == kDialRefusedBusy) set_busy(false);
        });
        // A customer's call: the party the hold and the IVR return are for.
        connect(c, &CCorvane::OnCallDelivered, this, [this, c](std::string, std::string, std::string, std::string) {
            if (c->GetCallPartyType() == kCustomerParty) m_bOutsideParty = m_bIncomingCall = true;
        });
        connect(c, &CCorvane::OnPreOutDialEnd, this, [this](const std::string&) { dial_guard_timer_.stop(); });
    }
}

// The dial guard has no wait of its own here and takes the page dial's.
void TelephonyCommands::SetWaits(std::chrono::milliseconds reply, std::chrono::milliseconds page_dial)
{
    reply_timer_.setInterval(static_cast<int>(reply.count()));
    page_dial_timer_.setInterval(static_cast<int>(page_dial.count()));
    dial_guard_timer_.setInterval(static_cast<int>(page_dial.count()));
}

// Takes one snapshot of session, frame, environment and switches, so that the rules applied in one
// pass all judge the same values.
CommandInputs TelephonyCommands::Inputs() const
{
    const CEnvironment& env = CEnvironment::GetInstance();
    CommandInputs in;
    in.state = session_.m_nState;
    in.frame_logged_in = frame_.LoggedIn();
    // Both the frame and the session must report a login; frame_logged_in carries the frame's half
    // alone for rules that need the difference.
    in.logged_in = in.frame_logged_in && session_.m_bLoggedOn;
    in.bound_phone = env.LoginType == 1;
    in.login_type = session_.m_nLoginType;
    in.agent_type = session_.m_nAgentType;
    in.toolbar_mode = frame_.ToolbarMode();
    in.ivr_return = session_.m_nIvrReturn;
    in.call_party_type = session_.m_nCallPartyType;
    in.outside_party = m_bOutsideParty;
    in.incoming_call = m_bIncomingCall;
    in.hold_banned = frame_.m_bHoldBanned;
    in.pay_conference = m_bPayConference;
    in.sms_right = session_.m_bSmsEnabled;
    in.conference_right = session_.m_bCanConference;
    in.one_key_to_phone = env.OneKeyToPhone != 0;
    in.phone_number_set = !env.PhoneNo.empty();
    const tambra::OssSetting& switches = tambra::OssSetting::Instance();
    in.features_fetched = switches.fetched;
    in.video_channel = switches.videoChannel;
    // Without a current view the three tab fields keep the defaults of CommandInputs.
    if (const PageView* view = frame_.GetCurrentView()) {
        in.tab_has_view = true;
        in.can_go_back = view->CanGoBack();
        in.can_go_forward = view->CanGoForward();
    }
    in.reset_served = CCorvane::IsServed(quorvex::dispidActionReset);
    return in;
}

// Runs after each state event, after a command that Run carried out, when a reply wait ends and on
// each change of the number edit. It sends nothing to the control, so it can be called again at
// any time.
void TelephonyCommands::ApplyStates()
{
    const CommandInputs in = Inputs();
    // Kept for dial_from_tool_bar, which reads it to choose between an analysed dial and a plain
    // outside number. It depends on both the edit's text and the state, hence the refresh on a
    // change of either.
    m_bAnalyzeTarget = AnalyzeTargetFlag(number_text(), in.bound_phone, in.state, CEnvironment::GetInstance().OutDialMode);
    for (int id : kRuled) {
        QWidget* b = button(id);
        if (!b) continue;
        const CommandState s = CommandRule(id, in);
        // A button needs both its rule and no outstanding request: with a hold (500) pending, a
        // transfer (488) stays disabled even if its rule allows it.
        b->setEnabled(s.enabled && !waiting_reply(id));
        // The tool bar without a phone keeps its arrangement: the rules show only what it placed.
        if (s.show == ButtonShow::Shown && !(in.toolbar_mode != 0 && b->geometry().isEmpty())) b->setVisible(true);
        if (s.show == ButtonShow::Hidden) b->setVisible(false);
    }
    // Must follow the loop, which also handles 737 and 738: this step has the last word, so that
    // just one of the mute pair shows, chosen by m_bMuted.
    if (in.toolbar_mode == 0 && in.logged_in) {
        button(737)->setVisible(!m_bMuted);
        button(738)->setVisible(m_bMuted);
    }
}

void TelephonyCommands::Run(int id)
{
    // The test is repeated here because a posted command or an accelerator does not pass through
    // the button, so a disabled button alone would not stop it. It also uses the state at the time
    // of running, which may have changed since the command was posted.
    if (HasCommandRule(id) && (!CommandRule(id, Inputs()).enabled || waiting_reply(id))) return;
    CCorvane* c = control_();
    // The helpers called from the switch dereference control_() without a test of their own and
    // rely on this one.
    if (!c) return;
    switch (id) {
    case 481: dial_from_tool_bar(); break;
    case 485: hang_up(); break;
    case 487:
        if (session_.m_nState != Ringing) return;
        expect_reply(id);
        c->ActionOffHook();
        // An answered call counts as incoming unless its original data contains "OutDial". hang_up
        // later uses the mark to choose which IVR return codes apply.
        m_bIncomingCall = session_.m_strOriginalData.find("OutDial") == std::string::npos;
        break;
    case 483: take_break(); break;
    case 504: expect_reply(id); c->ActionUnPark(); break;
    case 495: expect_reply(id); c->ActionProcess(); break;
    case 496: expect_reply(id); c->ActionUnProcess(); break;
    case 500: expect_reply(id); c->ActionHold(); break;
    case 506: expect_reply(id); c->ActionUnHold(); break;
    case 488: expect_reply(id); c->ActionTransfer(); break;
    case 577: expect_reply(id); c->ActionAutoTransfer(); break;
    // The voice-menu transfer, its second verification and the free agents' query go through their
    // dialogs, which take the same commands.
    case 578:
    case 756: return;
    case 737: mute(true); break;
    case 738: mute(false); break;
    case 854: expect_reply(id); c->ActionStartConference(); break;
    case 855: expect_reply(id); c->ActionEndConference(); break;
    case 477: monitor(true); break;
    case 478: monitor(false); break;
    // Sends no request. With the mark cleared, hang_up skips its IVR branch and releases the call
    // instead.
    case 787: m_bOutsideParty = false; return;
    case 749: reset(); break;
    default: return;
    }
    ApplyStates();
}

// The state event answers the request: the next press sends again.
void TelephonyCommands::on_state(int state, int previous)
{
    // Cleared before anything else because a step below may send a new request: the page
    // conference dials on Holding and sets pending_ again, and clearing it afterwards would lose
    // that wait.
    pending_ = 0;
    reply_timer_.stop();
    // The states that end a page dial. Dialing to ForeProcess counts as an end, but ForeProcess
    // reached from another state does not.
    if ((previous == Dialing && state == ForeProcess) || in(state, {Waiting, BackProcess, Holding})) set_busy(false);
    if (state == Talking) {
        // m_strTalkNumber is the number of the party now talking: the caller after Ringing, the
        // dialled target after Dialing. Page message 1696 puts it ahead of its data.
        if (previous == Ringing) m_strTalkNumber = session_.m_strCaller;
        if (previous == Dialing) m_strTalkNumber = m_strDialTarget;
        // The second call has become the only one, so its mark replaces the first call's. If it
        // was an outside dial, m_bOutsideDialInCall is true and both other marks become true;
        // after a call to a colleague they become false.
        if (previous == TalkUnderHold) {
            m_bOutsideParty = m_bOutsideDialFromIdle = m_bOutsideDialInCall;
            m_bIncomingCall = false;
        }
        // A customer who called in is still outside once taken back, though no dial marked it.
        if (previous == Holding) {
            // Example: a customer calls in, so m_bOutsideDialFromIdle may be false and
            // held_outside_ is true. A consultation dialled from the tool bar clears
            // m_bOutsideParty, and taking the customer back restores it, since false || true is
            // true.
            m_bOutsideParty = m_bOutsideDialFromIdle || held_outside_;
            m_bOutsideDialInCall = false;
        }
        if (previous == OpTalking) m_bOutsideParty = m_bOutsideDialFromIdle = true;
    }
    // Saved at the moment of holding, because a dial made during the hold overwrites
    // m_bOutsideParty.
    if (state == Holding && previous == Talking) held_outside_ = m_bOutsideParty;
    if (in(state, {Holding, Held})) show_number("");
    if (state == Parking && previous == Ringing && frame_.m_bAutoRestTip) {
        balloon(483, QString::fromStdString(texts(kTips, "HELP_TOOLTIP_AUTOSETPAR")));
        frame_.ShowSystemMessage(texts(kTips, "HELP_TOOLTIP_AUTOSETPAR2"), "system");
        // Cleared after one showing, so the tip does not return until the frame sets the mark
        // again.
        frame_.m_bAutoRestTip = false;
    }
    if (state == ConferenceJoin)
        balloon(854, "<font color=red weight=bold>" + QString::fromStdString(texts(kTips, "HELP_TOOLTIP_HASBEENINVITED")) +
                         "</font>\n\n\n");
    // Second step of a page's conference: message 1704 or 1706 stored the number and posted the
    // hold, and now that the first party is held the number is dialled. Once that party answers
    // (TalkUnderHold), 854 is posted to join them.
    if (state == Holding && m_bPageConference) {
        m_strDialTarget = m_strConfNumber;
        DialPstnTarget(m_strConfNumber);
    }
    if (state == TalkUnderHold && m_bPageConference) platform::post_message(&frame_, WM_COMMAND, 854);
    // The call is over, whether or not the conference came about: the marks and number are dropped
    // so that the next hold does not dial the old number. The 738 undoes the mute that 1706 asked
    // for; mute() ignores it when nothing is muted.
    if (in(state, {Waiting, BackProcess}) && m_bPageConference) {
        m_bPayConference = false;
        platform::post_message(&frame_, WM_COMMAND, 738);
        m_bPageConference = false;
        m_strConfNumber.clear();
    }
    // Finishes a page dial that found the agent talking: page_dial hung up and left the request in
    // m_strDialRequest. The mark is cleared first, so one hang-up leads to one pending dial.
    if (in(state, {Waiting, BackProcess}) && m_bDialAfterHangup) {
        m_bDialAfterHangup = false;
        platform::post_message(&frame_, WM_DIAL_PENDING);
    }
    ApplyStates();
}

// Cleans up the typed text, swaps a mask for the real number and then takes one of three ways: a
// "CC:" target to an agent, a plain outside number, or an analysed dial.
void TelephonyCommands::dial_from_tool_bar()
{
    const int state = session_.m_nState;
    if (in(state, {NoLogin, Ringing, Dialing, DialUnderHold})) return;
    session_.m_bToolbarDial = true;
    std::string text = QString::fromStdString(number_text()).trimmed().toStdString();
    // The edit may hold the mask of a page's number, which cannot be dialled. If it still equals
    // the mask, the kept number is used. One character ahead of an 11-character mask starting with
    // '1' gives "0" and the kept number: with the mask "138****5678", the 12 characters
    // "0138****5678" qualify. Any other text with a '*' is refused, because its digits are
    // unknown.
    if (session_.m_bHideNumbers && text.find('*') != std::string::npos) {
        if (text == m_strLastNumberShown) {
            text = m_strLastNumber;
        } else if (text.size() == m_strLastNumberShown.size() + 1 && text.substr(1) == m_strLastNumberShown &&
                   m_strLastNumberShown.size() == 11 && m_strLastNumberShown[0] == '1') {
            text = "0" + m_strLastNumber;
        } else {
            tip("HELP_TOOLTIP_INPUTRIGHTNUMBER2");
            return;
        }
    }
    m_strDialTarget = text;
    if (in(state, {Waiting, ForeProcess, BackProcess})) m_bIncomingCall = false;
    // Cleared for each dial; the outside branches set it again when the call starts from an idle
    // state.
    m_bOutsideParty = false;
    CCorvane& c = *control_();
    // The prefix is cut off only for the address test; the control gets the text with it.
    if (text.rfind("CC:", 0) == 0 || text.rfind("cc:", 0) == 0) {
        if (IsEmailTarget(text.substr(3))) {
            expect_reply(481);
            c.ActionCallOtherAgent(text);
            m_strDialRequest.clear();
        } else {
            tip("HELP_TOOLTIP_INPUTERROR");
        }
        frame_.m_bDialGuard = false;
        return;
    }
    if (!m_bAnalyzeTarget) {
        if (!text.empty()) DialPstnTarget(text);
        return;
    }
    dial_analysed(text);
}

void TelephonyCommands::dial_analysed(const std::string& text)
{
    const int state = session_.m_nState;
    // Other states, Talking among them, and a dial still under guard drop the request silently.
    // The guard is raised right after this test, so from here on each path must release it or hand
    // it to the timer.
    if (!session_.m_bLoggedOn || !in(state, {Waiting, Parking, ForeProcess, BackProcess, Holding}) || frame_.m_bDialGuard)
        return;
    frame_.m_bDialGuard = true;
    // A request left by page_dial outranks the edit's text. It is cleared once sent, or the next
    // typed number would be replaced by the old request.
    const std::string target = m_strDialRequest.empty() ? text : m_strDialRequest;
    CCorvane& c = *control_();
    // Agent and extension calls release the guard as soon as they are sent. The outside call below
    // does not use this helper, because its guard must outlast the call.
    const auto dialled = [&](void (CCorvane::*method)(const std::string&)) {
        expect_reply(481);
        (c.*method)(target);
        m_strDialRequest.clear();
        frame_.m_bDialGuard = false;
    };
    if (CEnvironment::GetInstance().LoginType == 1) {
        if (IsEmailTarget(target)) return dialled(&CCorvane::ActionCallOtherAgent);
        if (IsExtensionTarget(target)) return dialled(&CCorvane::ActionCallExtNum);
        if (!target.empty() && IsPhoneTarget(target)) {
            expect_reply(481);
            c.ActionCallPstn(target);
            m_strDialRequest.clear();
            // From Waiting the dial marks an outside party at once. From Holding it sets only
            // m_bOutsideDialInCall, since the held party is still the first call; on_state
            // promotes that mark if the second call remains.
            const bool idle = in(state, {Waiting, ForeProcess, BackProcess});
            if (idle) m_bOutsideParty = true;
            m_bOutsideDialFromIdle = idle;
            m_bOutsideDialInCall = !idle;
            // The guard waits for the pre-dial end, but not for ever.
            dial_guard_timer_.start();
            return;
        }
        tip("HELP_TOOLTIP_INPUTERROR");
        frame_.m_bDialGuard = false;
        return;
    }
    if (target.empty()) {
        tip("HELP_TOOLTIP_NONUMBER", false);
    } else if (target.back() == '#') {
        if (IsExtensionTarget(target)) return dialled(&CCorvane::ActionCallExtNum);
    } else if (IsEmailTarget(target)) {
        return dialled(&CCorvane::ActionCallOtherAgent);
    }
    // Reached when nothing was dialled. Without the release, the test at the top would drop the
    // next dial.
    frame_.m_bDialGuard = false;
}

void TelephonyCommands::DialPstnTarget(const std::string& number)
{
    if (number.empty()) return tip("HELP_TOOLTIP_NONUMBER");
    // The edit's hint is no number either.
    if (!IsPhoneTarget(number)) return tip("HELP_TOOLTIP_INPUTRIGHTNUMBER");
    const bool idle = in(session_.m_nState, {Waiting, ForeProcess, BackProcess});
    // A dial made during another call leaves the party mark as it was; only an idle start raises
    // it.
    m_bOutsideParty = m_bOutsideParty || idle;
    m_bOutsideDialFromIdle = idle;
    m_bOutsideDialInCall = !idle;
    if (idle) m_bIncomingCall = false;
    expect_reply(481);
    control_()->ActionCallPstn(number);
}

// Takes one page dial at a time. The busy mark set here outlives the function: a state event, a
// refusal notice or the timer ends it. Requests starting with "777" are ignored before the mark is
// set, so they do not block a later dial.
void TelephonyCommands::page_dial(const std::string& request, bool encoded)
{
    if (m_bDialing) {
        WriteGuiLog("OnWebMakecall dropped: the previous page dial has not ended");
        return;
    }
    if (request.rfind("777", 0) == 0) return;
    set_busy(true);
    m_strDialRequest = request;
    const bool hide = session_.m_bHideNumbers;
    WriteGuiLog("OnWebMakecall " + request);
    const bool hidden_dial = hide && encoded;
    if (hidden_dial) m_strDialRequest = DecodeHiddenNumber(request, true);
    DialTarget t{"", 0, ""};
    AnalyzeCallTarget(m_strDialRequest, t, hide);
    m_strDialTarget = t.target;
    // The real number and its mask are kept as a pair, and only the mask is shown.
    // dial_from_tool_bar needs both to redial what the user sees.
    if (hidden_dial) {
        m_strLastNumber = t.target;
        m_strLastNumberShown = MaskPhoneNumber(t.target, true);
        show_number(m_strLastNumberShown);
    } else {
        show_number(t.target);
    }
    // A running call has to end first. m_strDialRequest is deliberately kept and the busy mark
    // stays on until on_state sees Waiting or BackProcess.
    if (session_.m_nState == Talking) {
        m_bDialAfterHangup = true;
        hang_up();
        return;
    }
    if (t.kind != kTargetDepartment && t.kind != kTargetAgent && t.kind != kTargetPhone && t.kind != kTargetExtension) {
        // The control dials only a classified target: say so rather than wait for an answer.
        m_strDialRequest.clear();
        not_served("ActionAgentOutDial");
        set_busy(false);
        return;
    }
    // An extra part is joined with '|': target "1001" with extra "7" goes out as "1001|7", without
    // an extra as "1001".
    control_()->ActionAgentOutDial(t.extra.empty() ? t.target : t.target + "|" + t.extra, t.kind);
    m_strDialRequest.clear();
    if (t.kind == kTargetPhone) {
        m_bOutsideParty = false;
        if (in(session_.m_nState, {Waiting, ForeProcess, BackProcess})) {
            m_bOutsideParty = m_bOutsideDialFromIdle = true;
            m_bIncomingCall = false;
        } else {
            m_bOutsideDialInCall = true;
        }
    }
}

// The page view's dial record: the target, and "1" when the page asked for a hidden number's dial;
// a target in the page's encoded form ("~...") is one too.
void TelephonyCommands::on_record(uint32_t kind, const std::vector<std::string>& texts)
{
    if (kind != COPYDATA_WEB_MAKE_CALL || texts.empty()) return;
    const std::string& target = texts[0];
    const bool hidden = (texts.size() > 1 && texts[1] == "1") || target.rfind(kPageForm, 0) == 0;
    page_dial(target, hidden);
}

// Ends the call in one of two ways: a computer phone talking to an outside party may hand that
// party to the IVR, and otherwise the line is released if the state allows it.
void TelephonyCommands::hang_up()
{
    const int state = session_.m_nState;
    CCorvane& c = *control_();
    const bool computer_phone = CEnvironment::GetInstance().LoginType == 0;
    if (frame_.LoggedIn() && session_.m_bLoggedOn && computer_phone && m_bOutsideParty && state == Talking) {
        const int r = session_.m_nIvrReturn;
        // The return code is read by direction. Code 2 sends only an incoming caller to the IVR
        // and code 3 only a party that was dialled; 4 and 7 send both, and 5 neither.
        const bool to_ivr = m_bIncomingCall ? in(r, {1, 2, 4, 7}) : in(r, {3, 4, 6, 7});
        if (to_ivr) {
            expect_reply(485);
            transfer_to_ivr("", true, "", 0);
            return;
        }
    }
    const bool bound = CEnvironment::GetInstance().LoginType == 1;
    // While a dial is under guard only a bound phone may release, and only in these four states;
    // Ringing, for one, is then left alone.
    const bool releases = frame_.m_bDialGuard
                              ? bound && in(state, {Talking, Dialing, DialUnderHold, TalkUnderHold})
                              : in(state, {Ringing, Talking, OpTalking, Held, Dialing, DialUnderHold, TalkUnderHold,
                                           ConnSucc_NoSend, ConferencePreside, ConferenceJoin});
    // Leaves before expect_reply: waiting for a request that was not sent would disable the call
    // buttons until the timer ran out.
    if (!releases) return;
    expect_reply(485);
    c.ActionOnHook();
}

// Without configured reasons the break starts at once. Otherwise the menu opens and nothing is
// sent yet; the chosen item posts its own command.
void TelephonyCommands::take_break()
{
    CCorvane& c = *control_();
    const QStringList reasons = QString::fromStdString(c.GetParkReasons()).split('|', Qt::SkipEmptyParts);
    if (reasons.isEmpty()) {
        expect_reply(483);
        c.ActionPark();
        return;
    }
    const QList<QAction*> items = reasons_->actions();
    // Runs over the fixed items, not the reasons, so that entries left from a longer list are
    // hidden. Empty parts are skipped: "Lunch||Meeting" fills two items.
    for (int i = 0; i < kReasonItems; ++i) {
        items[i]->setVisible(i < reasons.size());
        if (i < reasons.size()) items[i]->setText(reasons[i]);
    }
    reasons_->popup(PopupPlace(button(483), reasons_->sizeHint()));
}

void TelephonyCommands::mute(bool on)
{
    // Repeated requests stop here, so the control hears only real changes. Page conferences depend
    // on this, as they post 738 at their end without knowing whether the mute is on.
    if (m_bMuted == on) return;
    m_bMuted = on;
    control_()->ActionSetMuteMode(on ? 1 : 0);
}

void TelephonyCommands::reset()
{
    if (box_(texts(kBoxes, "STRING_TIPS"), texts(kBoxes, "STRING_CONFIRM_RESET"), 1) != 1) return;
    control_()->ActionReset();
}

// Starting only opens the monitoring page in a new tab; the monitoring itself is begun by that
// page's message 1690 or the like. Stopping puts the two buttons back even when nothing was being
// monitored.
void TelephonyCommands::monitor(bool start)
{
    if (frame_.LoggedIn() && session_.m_nRole == kRoleWithoutMonitoring) {
        box_(texts(kBoxes, "STRING_TIPS"), texts(kBoxes, "STRING_NO_ALLOW_MONIT"), 0);
        return;
    }
    CCorvane& c = *control_();
    if (start) {
        const std::string url = frame_.m_strWebBase + "?actiontype=monitor&username=" +
                                CMainFrame::UrlEncode(session_.m_strAgentAccount) +
                                "&role=" + std::to_string(session_.m_nRole);
        WriteGuiLog("CMainFrame::OnBtnMonit  初始页面为：" + url);
        if (PageView* v = frame_.OpenUrlInNewView(url, PageView::kOtherPage)) frame_.SelectTabByView(v);
        return;
    }
    if (c.GetIsMonit()) c.ActionStopMonit();
    button(477)->setVisible(true);
    button(478)->setVisible(false);
}

void TelephonyCommands::transfer_to_ivr(const std::string& data, bool flag, const std::string& operation, short mode)
{
    control_()->ActionTransferToIVR(data, flag ? 1 : 0, "", operation, mode);
}

// Handles a page's message and returns its result. A message that is refused for its state mostly
// still returns 0; the monitor messages answer -1 instead, as does any message when there is no
// control.
intptr_t TelephonyCommands::OnPageMessage(uint32_t message, intptr_t w, intptr_t l)
{
    CCorvane* c = control_();
    if (!c) return -1;
    const int state = session_.m_nState;
    const bool logged_in = frame_.LoggedIn();
    const bool computer_phone = CEnvironment::GetInstance().LoginType == 0;
    // Texts travel only in these messages' wParam (1701 and the monitor messages carry numbers), and in
    // the lParam of 1687 and 1694-1696.
    const bool w_text =
        in(static_cast<int>(message), {1687, 1692, 1694, 1695, 1696, 1700, 1702, 1703, 1704, 1706, 1707, 1712});
    const std::string a = w_text ? arg(w) : std::string();
    // A lambda, so that lParam is read as text only in the transfer cases that call it.
    const auto log_text = [&] { return "OperationType=" + a + ", PrivateData=" + arg(l); };
    switch (message) {
    case 1700:
        for (const Action& act : kActions)
            if (a == act.word) platform::post_message(&frame_, WM_COMMAND, act.command);
        return 0;
    case 1712: page_dial(a, l == 1); return 0;
    case 1702:
    case 1703: return page_login_ ? page_login_(message == 1703, a) : 0;
    case WM_WEB_MAKE_CALL_SEND_CALLER: {
        // Results for the page: 1 when a parameter is no text, 2 when the caller number has three
        // characters or fewer ("123" is refused, "1234" passes), 0 otherwise, which includes an
        // empty text.
        if (w < kFirstAddress || l < kFirstAddress) return 1;
        const std::string caller = arg(l);
        if (a.empty() || caller.empty()) return 0;
        if (caller.size() <= 3) {
            box_(texts(kBoxes, "STRING_ERROR"), texts("ChromeApp", "EXNUMBERERROR"), 0);
            return 2;
        }
        // Set before the dial, so that the number is in place when page_dial calls the control.
        c->SetCallerSendingInDialing(caller);
        page_dial(a, session_.m_bHideNumbers);
        return 0;
    }
    case 1694:
        // The three transfers differ in the return codes they accept and in the last argument:
        // 1694 takes 1, 2, 5, 6 and 7 and sends 1; 1695 takes all but 5 and sends 0; 1696 tests no
        // code and sends 2. With code 5 the first works and the second does nothing.
        if (logged_in && computer_phone && in(session_.m_nIvrReturn, {1, 2, 5, 6, 7}) && state == Talking) {
            WriteGuiLog("CMainFrame::OnWebTwiceCheck " + log_text());
            c->ActionTransferToIVR(arg(l), 0, "", a, 1);
        }
        return 0;
    case 1695:
        if (logged_in && computer_phone && session_.m_nIvrReturn != 5 && state == Talking) {
            WriteGuiLog("CMainFrame::OnWebTransferToIVR " + log_text());
            c->ActionTransferToIVR(arg(l), 0, "", a, 0);
        }
        return 0;
    case 1696:
        if (logged_in && computer_phone && state == Talking) {
            WriteGuiLog("CMainFrame::OnWebTransferToIVREx " + log_text());
            c->ActionTransferToIVR(m_strTalkNumber + "|" + arg(l), 0, "", a, 2);
        }
        return 0;
    case 1704:
    case 1706:
        if (state != Talking) return 0;
        // Only the first step happens here; on_state carries on from the marks and number stored
        // now, so they must be set before the hold takes effect.
        m_bPageConference = true;
        m_bPayConference = m_bPayConference || message == 1706;
        m_strConfNumber = a;
        platform::post_message(&frame_, WM_COMMAND, 500);
        // The mute can follow the hold directly, because 737 is not among the commands blocked
        // while a reply is awaited.
        if (message == 1706) platform::post_message(&frame_, WM_COMMAND, 737);
        return 0;
    case 1705:
        if (m_bPageConference) platform::post_message(&frame_, WM_COMMAND, 855);
        return 0;
    case 1707: show_number(a); return 0;
    case 1692:
        if (logged_in) not_served("ActionSendStrMsg");
        return 0;
    case 1698: c->ActionGetTalkingAgent(); return 0;
    case WM_WEB_QUERY_FREE_AGENTS:
        frame_.m_bPageAskedFreeAgents = true;
        c->ActionGetFullFreeAgentInfo();
        return 0;
    case 1690:
    case 1691:
    case 1713:
    case 1714:
    case 1715:
    case 1716: {
        if (!logged_in) return -1;
        if (session_.m_nRole == kRoleWithoutMonitoring) {
            box_(texts(kBoxes, "STRING_TIPS"), texts(kBoxes, "STRING_NO_ALLOW_MONIT"), 0);
            return -1;
        }
        const bool monitoring = c->GetIsMonit();
        // 1690 is a toggle: it stops a running monitoring, or else starts one for the number in
        // lParam, passed as decimal text. The remaining messages act on a running monitoring and
        // do nothing without one.
        if (message == 1690) {
            if (!session_.m_bLoggedOn || !in(state, {Waiting, Parking, ForeProcess, BackProcess})) return -1;
            if (monitoring) c->ActionStopMonit();
            else c->ActionStartMonit(std::to_string(l), "", "");
            return 0;
        }
        if (!monitoring) return 0;
        if (message == 1691) c->ActionStopMonit();
        if (message == 1713) c->ActionMonitorClearCall();
        if (message == 1714) c->ActionMonitorEarTalk();
        if (message == 1715) c->ActionMonitorStopEarTalk();
        if (message == 1716) c->ActionMonitorInterrupt();
        return 0;
    }
    default: return 0;
    }
}

void TelephonyCommands::not_served(const char* method)
{
    WriteGuiLog(std::string("not served by the service: ") + method);
    // On the status line: a page's request must not wait on a box.
    frame_.ShowSystemMessage(texts(kOwnTexts, "STRING_NOT_SERVED"), "system");
}

void TelephonyCommands::balloon(int id, const QString& html)
{
    frame_.ShowBalloon(button(id), html);
}

void TelephonyCommands::tip(const char* key, bool focus)
{
    QWidget* edit = button(518);
    frame_.ShowBalloon(edit, QString::fromStdString(texts(kTips, key)));
    if (focus) edit->setFocus();
}

// Call it before the control's method: if the state event came during that call, setting pending_
// afterwards would leave a wait that nothing answers. A new call restarts the full wait.
void TelephonyCommands::expect_reply(int id)
{
    pending_ = id;
    reply_timer_.start();
}

// It does not matter which command is pending: while one is, each command in kAwaitReply counts as
// waiting. With 500 pending, 506 is blocked and 737 is not.
bool TelephonyCommands::waiting_reply(int id) const
{
    return pending_ != 0 && std::find(std::begin(kAwaitReply), std::end(kAwaitReply), id) != std::end(kAwaitReply);
}

// The mark and its timer change together, so a busy time has a limit and an ended one leaves no
// timeout behind.
void TelephonyCommands::set_busy(bool busy)
{
    m_bDialing = busy;
    if (busy) page_dial_timer_.start();
    else page_dial_timer_.stop();
}

QWidget* TelephonyCommands::button(int id) const { return frame_.Control(id); }

std::string TelephonyCommands::number_text() const
{
    auto* edit = qobject_cast<QLineEdit*>(button(518));
    return edit ? edit->text().toStdString() : std::string();
}

// A changed text makes the edit emit textChanged, which runs ApplyStates, so the rules and
// m_bAnalyzeTarget already match the new number when this returns.
void TelephonyCommands::show_number(const std::string& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(button(518))) edit->setText(QString::fromStdString(text));
}
