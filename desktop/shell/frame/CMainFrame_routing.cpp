// The main window's messages: what the login window posts and sends, the pages' requests, the
// in-process records, the pages opened after the login and for a call, and the system messages.

#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/shell/frame/CallNotice.h"
#include "desktop/shell/frame/DialTargets.h"
#include "desktop/shell/frame/CMyBkDialogBar.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/session/AgentSession.h"

#include "desktop/controls/CFlashButton.h"
#include "desktop/controls/CPPToolTip.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/controls/PopupPlacement.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "platform/qt/window_message.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QStringEncoder>
#include <QUrl>

#include <cstring>

using namespace frame_msg;

namespace {

constexpr const char* kStartAction = "actiontype=StartService";
constexpr const char* kWebChatAction = "actiontype=wxservice";
// The sizes and offsets describe one layout: two 4-byte flags at 0 and 4, two 1024-byte argument
// areas at 8 and 1032, and the 4-byte command at 2056, which ends at 2060. Changing one value
// means changing those after it.
constexpr size_t kBridgeRecord = 2060, kBridgeText = 1024;
constexpr size_t kBridgeArg1 = 8, kBridgeArg2 = 1032, kBridgeCommand = 2056;
constexpr size_t kMaxCustomBases = 3;

// The result holds raw GB18030 bytes in a std::string, so it must not be read back as UTF-8.
std::string gb18030(const std::string& text)
{
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(QString::fromStdString(text));
    return bytes.toStdString();
}

// Replaces the first occurrence and leaves the text as it is when there is none.
std::string replaced(std::string s, const std::string& from, const std::string& to)
{
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

std::string encode_if_set(const std::string& s)
{
    return CEnvironment::GetInstance().UrlEncode ? CMainFrame::UrlEncode(s) : s;
}

// memcpy reads the number at an arbitrary position in the byte buffer without demanding alignment;
// the byte order is the machine's own.
int32_t read_int(const char* at)
{
    int32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

// The type comparison is what makes the cast valid. Window messages are reported as handled even
// when no branch knows their id.
bool CMainFrame::event(QEvent* e)
{
    if (e->type() == platform::window_message::type()) {
        on_window_message(static_cast<platform::window_message*>(e));
        return true;
    }
    return QMainWindow::event(e);
}

// Tries the window's own ids first, then page_request, then the telephony. The value given to
// set_result is what a sender gets back, for example a page through OnBridgeCommand; several
// branches leave it untouched.
void CMainFrame::on_window_message(platform::window_message* m)
{
    const uint32_t id = m->message();
    switch (id) {
    case WM_PRE_OUTDIAL_END:
        m_bDialGuard = false;
        m->set_result(1);
        return;
    case WM_PAGE_EVENT:
        if (m->lparam() == 0) return m->set_result(-1);
        // The string belongs to the sender, which waits in PageEvent, so it is neither kept nor
        // freed here.
        deliver_page_event(*reinterpret_cast<const std::string*>(m->lparam()));
        return;
    case WM_NET_STATUS: {
        // Unlike the page event's text, this string is owned by the message: it must come from new
        // and is freed here.
        std::unique_ptr<std::string> rate(reinterpret_cast<std::string*>(m->wparam()));
        on_net_status(*rate);
        return;
    }
    case WM_AGENT_STATE: SetAgentState(static_cast<int>(m->wparam())); return;
    case WM_QUEUE_COUNT:
        ShowQueueCount(static_cast<int>(m->wparam()));
        return;
    case WM_WEB_REDIRECT:
        // Other values open no pages but get the same answer of 1.
        if (m->wparam() == 1) open_initial_pages();
        m->set_result(1);
        return;
    case WM_DIAL_PENDING:
        emit command(481);
        m->set_result(1);
        return;
    case WM_COMMAND: on_command(static_cast<int>(m->wparam())); return;
    case WM_OPEN_URL_NEW_TAB:
        if (m->wparam() != 0) OpenUrlInNewView(reinterpret_cast<const char*>(m->wparam()), PageView::kOtherPage);
        return;
    case WM_WEB_OPEN_URL_DEFAULT_BROWSER: {
        // Only web addresses leave for the default browser; a page cannot start programs or open files.
        const QUrl url(QString::fromUtf8(reinterpret_cast<const char*>(m->wparam())));
        if (m->wparam() != 0 && (url.scheme() == "http" || url.scheme() == "https")) QDesktopServices::openUrl(url);
        else WriteGuiLog("refused to open in the browser: " + url.toString().toStdString());
        return;
    }
    default:
        // Comes before the range test so that an id answered by the pages' side is not passed to
        // the telephony as well.
        if (page_request(m)) return;
        if (id == WM_WEB_MAKE_CALL_SEND_CALLER || (id >= kFirstPageMessage && id <= kLastPageMessage)) {
            // The telephony's answer goes back to the page (the monitor requests return it).
            m->set_result(telephony_ ? telephony_->OnPageMessage(id, m->wparam(), m->lparam()) : -1);
            // The parameters may point into local strings of OnBridgeCommand, so a receiver has to
            // copy what it wants to keep beyond the signal.
            emit pageMessage(id, m->wparam(), m->lparam());
        }
        return;
    }
}

void CMainFrame::PageEvent(const std::string& text, intptr_t state)
{
    // Sent, not posted: the message carries the address of the caller's string, which is sure to
    // exist only until this call returns.
    platform::send_message(this, WM_PAGE_EVENT, state, reinterpret_cast<intptr_t>(&text));
}

void CMainFrame::deliver_page_event(const std::string& text)
{
    // The views are told first; verify_merchant can open a tab, and it runs after the loop over
    // the views has finished.
    for (PageView* view : Views()) view->StatusNotify(text);
    verify_merchant(text);
}

void CMainFrame::ShowSystemMessage(const std::string& text, const std::string& sender, int flag)
{
    QString shown = QString::fromStdString(text);
    // Indents the continuation lines under the first one, in the log and in the status line.
    shown.replace("\n", "\n  ");
    WriteGuiLog(shown.toStdString() + ":" + sender);
    // Messages from other senders leave as a signal with the original, unindented text and do not
    // touch the status line; the flag is used on this path alone.
    if (sender != "system") return emit chatMessage(sender, text, flag);
    system_line_->setText(QString::fromStdString(GetDesktopString("CMainFrame", "STATIC_SYSTEMINFO")) + shown);
}

QString CMainFrame::SystemMessageText() const
{
    return system_line_->text();
}

bool CMainFrame::OnCopyData(uint32_t kind, const std::vector<std::string>& texts)
{
    // A missing text reads as empty, so a short list does not lead to an access past its end.
    const auto at = [&](size_t i) { return i < texts.size() ? texts[i] : std::string(); };
    switch (kind) {
    case COPYDATA_SET_DIAL_NUMBER: {
        QString number = QString::fromStdString(at(0));
        // remove works in place on the hyphens, so "010-1234-5678" is shown as "01012345678".
        number_edit_->setText(number.remove('-'));
        return false;
    }
    case COPYDATA_CALL_DELIVERED: screen_pop(); return false;
    case COPYDATA_OPEN_URL:
        if (!texts.empty()) OpenUrlInNewView(at(0), PageView::kOtherPage);
        return false;
    case COPYDATA_TALKING_AGENTS:
        // An empty list is the one case that returns true, and the pages are then not told.
        if (at(0).empty()) return true;
        PageEvent("Type=GetAllTalkingAgentsInfo&AgentsList=" + at(0));
        return false;
    case COPYDATA_SYSTEM_MESSAGE: {
        QString lines = QString::fromStdString(at(0));
        // Commas separate the lines: "a,b" becomes two lines before ShowSystemMessage indents the
        // second.
        ShowSystemMessage(lines.replace(',', '\n').toStdString(), "system", 1);
        return false;
    }
    case COPYDATA_FREE_AGENTS:
        // A page's query: the page already has the list.
        if (m_bPageAskedFreeAgents) {
            // The mark covers one answer: it is cleared here, so the next list goes out through
            // the signal again.
            m_bPageAskedFreeAgents = false;
            return false;
        }
        emit freeAgents(at(1), at(2));
        return false;
    default:
        // The chosen agent's and the page's dials: the telephony takes them.
        emit record(kind, texts);
        return false;
    }
}

// The page bridge's record: each argument is a text or a number, and the command runs before the
// bridge call returns.
bool CMainFrame::OnBridgeCommand(const char* record, size_t size, intptr_t* answer)
{
    // With this minimum the fixed offsets below stay inside the record; the last one read ends
    // exactly at byte 2060. A longer record is accepted and its rest ignored.
    if (size < kBridgeRecord) return false;
    // A flag of 1 means text and 0 a number. Other values refuse the record before an argument is
    // read.
    const int32_t text1 = read_int(record), text2 = read_int(record + 4);
    if ((text1 != 0 && text1 != 1) || (text2 != 0 && text2 != 1)) return false;
    // strnlen stops at 1023 bytes, so an argument without a terminating zero does not run into the
    // next area; its last byte is cut off.
    std::string a(record + kBridgeArg1, strnlen(record + kBridgeArg1, kBridgeText - 1));
    std::string b(record + kBridgeArg2, strnlen(record + kBridgeArg2, kBridgeText - 1));
    // A text is passed as a pointer into a or b. That holds because send_message returns after the
    // command has run; with a posted message both strings would be gone. A number widens with its
    // sign, so -1 stays -1.
    const intptr_t w = text1 ? reinterpret_cast<intptr_t>(a.c_str()) : read_int(record + kBridgeArg1);
    const intptr_t l = text2 ? reinterpret_cast<intptr_t>(b.c_str()) : read_int(record + kBridgeArg2);
    const intptr_t result = platform::send_message(this, static_cast<uint32_t>(read_int(record + kBridgeCommand)), w, l);
    if (answer) *answer = result;
    return true;
}

// Encodes for a form-style query: "A b&" becomes "A+b%26". Characters outside ASCII are escaped
// byte by byte in GB18030, so "中" gives "%D6%D0", not its UTF-8 bytes.
std::string CMainFrame::UrlEncode(const std::string& text)
{
    static const char* kHex = "0123456789ABCDEF";
    // The pages decode the platform's code page.
    const std::string bytes = gb18030(text);
    std::string out;
    // The bytes are taken as unsigned: a negative char is undefined for isalnum and would index in
    // front of kHex.
    for (const unsigned char c : bytes) {
        // The limit keeps bytes above ASCII escaped even under a locale that counts some of them
        // as letters.
        if (std::isalnum(c) && c < 0x80) out += static_cast<char>(c);
        else if (c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
        else if (std::isspace(c)) out += '+';
        else out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return out;
}

bool CMainFrame::IsAllDigits(const std::string& text)
{
    // An empty text passes, so a caller that needs a number has to test for emptiness itself.
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void CMainFrame::load_or_open(QPointer<PageView>& view, const std::string& url, int page_kind)
{
    // The view is passed by reference so that a newly opened tab is remembered for the next call.
    // A QPointer clears itself when its view is destroyed, and the next call then opens a new tab.
    if (view) view->LoadURL(url);
    else view = OpenUrlInNewView(url, page_kind);
    SelectTabByView(view);
}

// Message 2234: the business pages after the login. The login tokens go into the address only.
void CMainFrame::open_initial_pages()
{
    const CEnvironment& env = CEnvironment::GetInstance();
    const AgentSession& s = *session_;
    const std::string& logoninfo = s.m_strLogonInfo;
    const std::string& coded = s.m_strLogonInfoCoded;
    const std::string sign = Md5Upper(s.m_strAccount + "_loginsign_" + env.MarovendKey);
    // Kept apart from the login values so that the log line below can show the address with those
    // three left blank.
    const std::string tail = "&username=" + s.m_strAccount + "&enterprise_name=" + encode_if_set(s.m_strCompany) +
                             "&agentname=" + s.m_strAccount + "&corpname=" + encode_if_set(s.m_strCompany) +
                             "&deptname=" + encode_if_set(s.m_strDepartment);
    const auto address = [&](const std::string& base) {
        return base + "?" + kStartAction + "&logoninfo=" + logoninfo + "&logoninfocoded=" + coded +
               "&loginsign=" + sign + tail;
    };
    // Kept as a member because open_web_chat_page later derives its address from it.
    m_strStartUrl = address(m_strWebBase);
    WriteGuiLog("CMainFrame::OnWebRedirect  初始页面为：" + m_strWebBase + "?" + kStartAction +
                "&logoninfo=&logoninfocoded=&loginsign=" + tail);
    // The three bases are emptied before the list is read, so more than three parts leave them
    // empty. With two parts, "a" and "b", the second start page uses "a", the second call page
    // uses "b", and an out-dial gets no second page.
    if (!env.CustomWebUrl.empty()) {
        m_strSecondStartBase.clear();
        m_strSecondPopBase.clear();
        m_strThirdBase.clear();
        const std::vector<std::string> parts = env.CustomWebBases();
        if (parts.size() <= kMaxCustomBases) {
            const auto part = [&parts](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
            m_strSecondStartBase = part(0);
            m_strSecondPopBase = part(1);
            m_strThirdBase = part(2);
        }
    }
    if (m_bWebChatEnabled && !m_pWebChatView) m_pWebChatView = OpenUrlInNewView(m_strStartUrl, PageView::kWebChatPage);
    // A main page that is already there is neither reopened nor reloaded when the message comes
    // again. Selecting the new one after the web-chat tab was created puts the main page in front.
    if (!m_pPageView) {
        m_pPageView = m_pStartView = OpenUrlInNewView(m_strStartUrl, PageView::kMainPage);
        SelectTabByView(m_pPageView);
    }
    // Runs for a web-chat tab that was just opened as well as for an existing one, and replaces
    // the start action with the web-chat action.
    if (m_pWebChatView) m_pWebChatView->LoadURL(replaced(m_strStartUrl, kStartAction, kWebChatAction));
    if (!m_strSecondStartBase.empty()) {
        WriteGuiLog("CMainFrame::OnWebRedirect  (Chrome)第二初始页面为：" + m_strSecondStartBase);
        m_pSecondStartView = OpenUrlInNewView(address(m_strSecondStartBase), PageView::kOtherPage);
        SelectTabByView(m_pSecondStartView);
    }
}

// Record 260: the call delivered to the agent comes to the front with its pages.
void CMainFrame::screen_pop()
{
    const AgentSession& s = *session_;
    CCorvane* c = control();
    BringForward();
    const bool skill = !s.m_strSkillGroup.empty();
    // A call through a skill group is reported under that group's department, other calls under
    // the agent's own.
    const std::string department = skill ? s.m_strSkillDepartment : s.m_strDepartment;
    const bool hide = s.m_bHideNumbers;
    // A hidden number in its page form ("~", letters and digits), any other number URL-encoded.
    const auto page_number = [hide](const std::string& number) {
        const std::string form = EncodeNumberForPage(number, hide);
        // An unchanged result means the number is not hidden and has to be URL-encoded. The hidden
        // form goes in as it is, because UrlEncode would turn its "~" into "%7E".
        return form == number ? UrlEncode(number) : form;
    };
    const auto address = [&](const std::string& base) {
        // Ids and numbers come from the platform: encoded, they can never add parameters of their own.
        return base + "?actiontype=CallPhone&callid=" + UrlEncode(s.m_strCallId) + "&callerid=" +
               page_number(s.m_strCaller) + "&calleeid=" + page_number(s.m_strCallee) +
               "&calltype=" + std::to_string(s.m_nCallType) + "&isskill=" + (skill ? "1" : "0") +
               "&uuid=" + UrlEncode(s.m_strPrivateData) + "&originaldata=" + UrlEncode(s.m_strOriginalData) +
               "&agentname=" + UrlEncode(s.m_strAccount) +
               "&corpname=" + encode_if_set(s.m_strCompany) + "&deptname=" + encode_if_set(department);
    };
    const std::string url = address(m_strWebBase);
    WriteGuiLog("CMainFrame::OnCopyData 来电弹屏页面：" + url);
    if (c && c->GetIsCallInOpenURL()) {
        const CEnvironment& env = CEnvironment::GetInstance();
        // The same choice as for an out-dial: a new tab if there is no page yet or the setting
        // asks for one, else the custom page's own tab, else the existing page view.
        if (!m_pPageView || env.OpenWebpageInNewTag) {
            m_pPageView = OpenUrlInNewView(url, PageView::kOtherPage);
        } else if (!env.CustomWebUrl.empty()) {
            load_or_open(m_pCustomPopView, url, PageView::kOtherPage);
        } else {
            m_pPageView->LoadURL(url);
            SelectTabByView(m_pPageView);
        }
        if (!m_strSecondPopBase.empty()) {
            WriteGuiLog("CMainFrame::OnCopyData (Chrome)来电弹屏第二页面为" + m_strSecondPopBase);
            if (env.OpenWebpageInNewTag || !m_pSecondPopView) m_pSecondPopView = nullptr;
            load_or_open(m_pSecondPopView, address(m_strSecondPopBase), PageView::kOtherPage);
        }
    } else {
        // No page is opened on this path; the pages already open learn of the call from the event.
        PageEvent("Type=CallIn&Caller=" + s.m_strCaller + "&Callee=" + s.m_strCallee + "&CallID=" + s.m_strCallId +
                  "&PrivateData=" + s.m_strPrivateData);
    }
    const std::string caller_shown = MaskPhoneNumber(s.m_strCaller, hide);
    const std::string name = s.m_strCallerName.empty() ? caller_shown : s.m_strCallerName;
    // The name serves one call. Without clearing it, the next call that brings no name would ring
    // under this one; name is a copy and stays valid.
    session_->m_strCallerName.clear();
    call_notice_->Ring(QString::fromStdString(name));
    ShowBalloon(Control(487),
                QString::fromStdString(GetDesktopString("HelpTooltip", "HELP_TOOLTIP_COMINGPHONE")).arg(QString::fromStdString(name)));
    // On a call the agent's side dialled, the other party is the callee, so that number goes into
    // the field; on other calls it is the caller.
    const bool outbound = s.m_strOriginalData.find("OutDial") != std::string::npos;
    number_edit_->setText(QString::fromStdString(outbound ? MaskPhoneNumber(s.m_strCallee, hide) : caller_shown));
    // The tool-bar dial of the masked number calls the real one back.
    telephony_->m_strLastNumber = s.m_strCaller;
    telephony_->m_strLastNumberShown = caller_shown;
}

void CMainFrame::ShowBalloon(const QWidget* control, const QString& html)
{
    QRect anchor = GlobalRect(control);
    if (control->parentWidget() == tool_bar_) {
        const QRect bar = GlobalRect(tool_bar_);
        // The balloon is anchored to the control's columns but to the bar's full height. A button
        // at x 374, 44 wide, on a bar at y 100 with height 66 gives the rectangle 374, 100, 44,
        // 66.
        anchor = QRect(anchor.left(), bar.top(), anchor.width(), bar.height());
    }
    html_tip_->ShowHelpTooltip(anchor, html);
}

void CMainFrame::StartWebChatFlash(const std::string& key)
{
    // atoi yields 0 for text that does not start with a number, so such a key flashes as key 0.
    chat_button_->StartFlash(200, std::atoi(key.c_str()));
}

std::string CMainFrame::WebChatFlash() const
{
    const int key = chat_button_->FlashingKey();
    // Empty text means the button is not flashing, which keeps that state apart from a flash with
    // key 0, returned as "0".
    return key == CFlashButton::kNotFlashing ? std::string() : std::to_string(key);
}
