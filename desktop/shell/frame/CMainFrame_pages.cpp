// The pages' side of the main window: what a page view tells the window, what the pages' calls reach,
// and the tool-bar commands that act on the current page.

#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/shell/frame/DialTargets.h"
#include "desktop/shell/frame/MainFrameMessages.h"
#include "desktop/shell/frame/TelephonyCommands.h"
#include "desktop/shell/CCorvane.h"
#include "desktop/shell/session/AgentSession.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeManager.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDownloads.h"
#include "desktop/controls/CFlashButton.h"
#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Globals.h"
#include "platform/qt/window_message.h"
#include "service/foundation/string_utils.h"
#include "service/protocol/control_link_ids.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

using namespace frame_msg;

// These ids serve both as the cases of page_command and as keys into controls_, so a changed value
// has to match the button it stands for.
constexpr int kCmdBack = 355, kCmdForward = 356, kCmdReload = 383, kCmdStop = 384;
constexpr int kCmdMainWeb = 785, kCmdWebChat = 940;
constexpr int kCaptureToolKey = 2690;
constexpr const char* kMonitorPage = "monitor/index";
constexpr const char* kDownloadSender = "Chorme Text";
constexpr const char* kStartAction = "actiontype=StartService";
constexpr const char* kWebChatAction = "actiontype=wxservice";
constexpr const char* kIvrReturn = "Type=ActionEvent&Status=IVRReturnToAgent";
// open_out_dial_page compares with a strict "greater than": a number of exactly six characters
// still goes out as dialled, and seven is the first length that is encoded.
constexpr size_t kHiddenFromLength = 6;  // shorter dialled numbers stay as they are while hiding

}  // namespace

// Fills the shared page host and the two reporters with callbacks into this window. They are
// stored outside the window and can outlive it, so they hold a QPointer, which turns null when the
// window is destroyed, instead of a plain this.
void CMainFrame::connect_page_host()
{
    QPointer<CMainFrame> self(this);
    PageHost& host = PageCommands::Host();
    // The answer stays 0 when the window is gone and when OnBridgeCommand refuses the record,
    // because a refusal returns before anything is written to result.
    host.bridge = [self](const std::vector<char>& record) {
        intptr_t result = 0;
        if (self) self->OnBridgeCommand(record.data(), record.size(), &result);
        return result;
    };
    host.copy_data = [self](uint32_t kind, const std::vector<std::string>& texts) {
        if (self) self->OnCopyData(kind, texts);
    };
    host.page_event = [self](const std::string& text) {
        if (self) self->PageEvent(text);
    };
    host.agent_state = [self] { return self ? self->AgentState() : 0; };
    host.window = [self]() -> QWidget* { return self.data(); };
    // Here this is the context object, so Qt drops the connection together with the window and no
    // QPointer is needed.
    connect(this, &CMainFrame::hotKey, this, [](int id) {
        if (id == kCaptureToolKey) PageCommands::StartCaptureTool();
    });
    // A minimized window does not count as in front, even with the web-chat page as its current
    // tab.
    host.web_chat_in_front = [self] { return self && !self->isMinimized() && self->WebChatPageIsCurrent(); };
    host.flash = [self](int key) {
        if (self) self->StartWebChatFlash(std::to_string(key));
    };
    host.web_chat_notice = [self](const WebChatNotice& notice) {
        // The message is posted and handled after this callback has returned, so the notice is
        // copied to the heap. A successful post hands the copy to page_request, which frees it;
        // otherwise it is deleted here.
        auto* record = new WebChatNotice(notice);
        if (!self || !platform::post_message(self, WM_WEB_WECHAT_MSG_TRANSPORT, 2, reinterpret_cast<intptr_t>(record)))
            delete record;
    };
    host.web_chat_button = [self] {
        if (self) self->open_web_chat_page();
    };
    host.open_in_tab = [self](const QUrl& url) {
        if (self) self->OpenUrlInNewView(url.toString().toStdString(), PageView::kOtherPage);
    };
    PageDownloads::SetReporter([self](const std::string& text) {
        if (self) self->ShowSystemMessage(text, kDownloadSender, 0);
    });
    ChromeManager::SetReporter([self](const std::string& text) {
        if (self) self->ShowSystemMessage(text);
    });
    // Not modal: a page's call never waits on the agent.
    host.box = [self](const std::string& caption, const std::string& text) {
        // With the window gone the parent is null and the box stands on its own. Nothing keeps the
        // pointer: WA_DeleteOnClose frees the box when the agent closes it.
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                                    QMessageBox::Ok, self);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };
}

// The address field and the two history buttons are shared by the tabs, so the caller must pass
// the view that is in front.
void CMainFrame::show_address(const PageView& view, const std::string& url)
{
    address_edit_->setText(QString::fromStdString(url));
    address_edit_->setCursorPosition(0);  // a long address reads from its site, as in a browser
    controls_[kCmdBack]->setEnabled(view.CanGoBack());
    controls_[kCmdForward]->setEnabled(view.CanGoForward());
}

// Connects a new page view to the window. Call it once for a view: Qt cannot recognise a repeated
// lambda connection, so a second call would make each signal act twice. The raw view pointer in
// the first two handlers is the sender itself and therefore exists while they run.
void CMainFrame::wire_page(PageView* view)
{
    PageCommands::SetWebBase(m_strWebBase);
    connect(view, &PageView::titleChanged, this, [this, view](const std::string& title) { SetTabTitle(view, title); });
    connect(view, &PageView::addressChanged, this, [this, view](const std::string& url) {
        // Pages in background tabs also change their address; without this test they would
        // overwrite the one shown for the current tab.
        if (view == GetCurrentView()) show_address(*view, url);
    });
    // Pop-ups and closes arrive while the page is inside its own call: the window acts afterwards.
    connect(view, &PageView::openInNewTab, this, [this](const std::string& url) {
        // A zero timer runs on the next turn of the event loop, when the page's call has returned.
        // The address is captured by value because the signal's reference is gone by then.
        QTimer::singleShot(0, this, [this, url] { OpenUrlInNewView(url, PageView::kOtherPage); });
    });
    // The view can be destroyed between the request and the timer, so a QPointer is carried along
    // and tested again just before the close.
    connect(view, &PageView::closeRequested, this, [this, v = QPointer<PageView>(view)] {
        QTimer::singleShot(0, this, [this, v] {
            if (v) close_view(v);
        });
    });
    connect(view, &PageView::numberDoubleClicked, this, [this](const QString& number) { number_edit_->setText(number); });
    // Deferred like the close above, since the page that sent the signal can be among those being
    // closed.
    connect(view, &PageView::monitorDoubleClicked, this, [this] { QTimer::singleShot(0, this, [this] { close_monitor_tabs(); }); });
}

// The result says whether the id belongs to this group, not whether something happened: Back
// without a current view does nothing and still returns true.
bool CMainFrame::page_command(int id)
{
    PageView* view = GetCurrentView();
    switch (id) {
    case kCmdBack: if (view) view->GoBack(); return true;
    case kCmdForward: if (view) view->GoForward(); return true;
    case kCmdReload: if (view) view->ReloadIgnoreCache(); return true;
    case kCmdStop: if (view) view->StopLoad(); return true;
    case kCmdMainWeb: open_main_web(); return true;
    case kCmdWebChat: open_web_chat_page(); return true;
    default: return false;
    }
}

// The pages' requests this side answers; the telephony's go on to whoever handles them.
bool CMainFrame::page_request(platform::window_message* m)
{
    // True means the message is used up and on_window_message stops there; false lets it go on to
    // the test for the telephony's range.
    const uint32_t id = m->message();
    if (id == WM_OUTDIAL_OPEN_URL) {
        // The first parameter carries a pointer to zero-terminated text, the call id. It is copied
        // into a std::string for the call, so the sender's buffer is needed no longer than this
        // message.
        if (m->wparam() != 0) open_out_dial_page(reinterpret_cast<const char*>(m->wparam()));
        return true;
    }
    if (id == WM_WEB_WECHAT_MSG_CLEAR) {
        CCorvane* c = control();
        if (m->wparam() == 0 || !c) return true;
        // Asked before the call, so that an action the control does not serve ends in a system
        // message to the agent instead of a call without effect.
        if (!CCorvane::IsServed(quorvex::dispidActionWebChatClear)) {
            ShowSystemMessage(GetDesktopString("TelephonyCommands", "STRING_NOT_SERVED"));
            return true;
        }
        c->ActionWebChatClear(reinterpret_cast<const char*>(m->wparam()), m->lparam() != 0 ? 1 : 0);
        return true;
    }
    if (id == WM_WEB_WECHAT_MSG_TRANSPORT) {
        // Takes over the record allocated in the web_chat_notice callback and frees it on leaving
        // the block. A zero parameter gives an empty pointer; the arrival is then still announced,
        // but the stored message stays unchanged.
        std::unique_ptr<WebChatNotice> notice(reinterpret_cast<WebChatNotice*>(m->lparam()));
        NotifyChatArrival(static_cast<int>(m->wparam()));
        if (notice) {
            // The text and its number are written under one lock so that a reader gets a matching
            // pair. A newer notice replaces the older one; there is no queue.
            const std::lock_guard<std::mutex> lock(m_chatMutex);
            m_strChatMessage = notice->text;
            m_nChatNumber = notice->type;
        }
        return true;
    }
    return false;
}

std::pair<std::string, int> CMainFrame::WaitingChatMessage() const
{
    // Returns a copy and leaves the message waiting; taking it away is left to open_web_chat_page.
    const std::lock_guard<std::mutex> lock(m_chatMutex);
    return {m_strChatMessage, m_nChatNumber};
}

// Message 1693: the control confirmed an out-dial; its page opens, or the pages hear of it.
void CMainFrame::open_out_dial_page(const std::string& call_id)
{
    const AgentSession& s = *session_;
    const CEnvironment& env = CEnvironment::GetInstance();
    // Without the telephony the dialled number is empty, which also keeps it below the length from
    // which numbers are hidden.
    const std::string dialled = telephony_ ? telephony_->m_strDialTarget : std::string();
    const bool hide = s.m_bHideNumbers && dialled.size() > kHiddenFromLength;
    const std::string callee = hide ? EncodeNumberForPage(dialled, true) : dialled;
    // Ids and numbers are encoded: a value from the platform can never add parameters of its own.
    const auto address = [&](const std::string& base) {
        // The base is a parameter so that the main page and the second page get the same call data
        // behind different addresses.
        return base + "?actiontype=OutDial&callid=" + UrlEncode(call_id) + "&callerid=" + UrlEncode(s.m_strAgentAccount) +
               "&calleeid=" + UrlEncode(callee) + "&calltype=-1&uuid=&agentname=" + UrlEncode(s.m_strAgentAccount) +
               "&corpname=" + EncodeForUrlIfSet(s.m_strCompany) + "&deptname=" + EncodeForUrlIfSet(s.m_strDepartment);
    };
    const std::string url = address(m_strWebBase);
    WriteGuiLog("CMainFrame::OnOutDialOpenUrl  外呼弹屏页面为：" + url);
    CCorvane* c = control();
    // When the control is absent or does not ask for a page, no tab is touched: the open pages get
    // the call as an event and the method ends, so the second page is not opened either.
    if (!c || !c->GetIsOutDialOpenURL()) {
        deliver_page_event("Type=OutDial&Caller=" + s.m_strAgentAccount + "&Callee=" + dialled + "&CallID=" + call_id +
                           "&PrivateData=");
        return;
    }
    // Three outcomes. If tabs may be reused and a custom address is configured, the call goes to
    // m_pCustomPopView and m_pPageView keeps its content; without a custom address m_pPageView
    // itself is loaded. With no page yet, or with new tabs requested, a fresh tab is opened and
    // becomes m_pPageView.
    if (m_pPageView && !env.OpenWebpageInNewTag) {
        if (!env.CustomWebUrl.empty()) {
            load_or_open(m_pCustomPopView, url, PageView::kOtherPage);
        } else {
            m_pPageView->LoadURL(url);
            SelectTabByView(m_pPageView);
        }
    } else if (PageView* view = OpenUrlInNewView(url, PageView::kOtherPage)) {
        m_pPageView = view;
    }
    if (m_strThirdBase.empty()) return;
    WriteGuiLog("CMainFrame::OnOutDialOpenUrl 外呼弹屏第二页面为：" + m_strThirdBase);
    // Forgetting the view makes load_or_open create a new tab; the old tab stays open. Otherwise
    // the second page reuses m_pSecondPopView, which screen_pop shares, so incoming and outgoing
    // calls take turns in the same tab.
    if (env.OpenWebpageInNewTag) m_pSecondPopView = nullptr;
    load_or_open(m_pSecondPopView, address(m_strThirdBase), PageView::kOtherPage);
}

// Command 785: the business main page in a tab of its own.
void CMainFrame::open_main_web()
{
    const AgentSession& s = *session_;
    const CEnvironment& env = CEnvironment::GetInstance();
    // The user's own address counts only when its switch is on and it is not empty; in the other
    // cases the address is built from m_strWebBase.
    std::string url = env.UseUserDefinedWebMain ? env.UserDefinedWebmainUrl : std::string();
    if (url.empty()) {
        // The address is kept in two pieces so that the log line below can be written without the
        // logon information that belongs between them.
        const std::string head = m_strWebBase + "?actiontype=MainWeb&logoninfo=";
        const std::string tail = "&agentname=" + UrlEncode(s.m_strAgentAccount) + "&corpname=" +
                                 EncodeForUrlIfSet(s.m_strCompany) + "&deptname=" + EncodeForUrlIfSet(s.m_strDepartment);
        url = head + s.m_strLogonInfo + tail;
        WriteGuiLog("CMainFrame::OnBtnMainWeb  初始页面为：" + head + tail);
    } else {
        WriteGuiLog("CMainFrame::OnBtnMainWeb  初始页面为：" + url);
    }
    if (PageView* view = OpenUrlInNewView(url, PageView::kOtherPage)) {
        // The new tab becomes the view into which later calls load their pages when tabs are
        // reused.
        m_pPageView = view;
        SelectTabByView(view);
    }
}

// Command 940: the web-chat page comes to the front with the message waiting for it.
void CMainFrame::open_web_chat_page()
{
    if (m_pWebChatView) {
        SelectTabByView(m_pWebChatView);
        std::pair<std::string, int> waiting;
        {
            // The message is taken and cleared in one step, so it is handed to the page once. The
            // lock ends with this block, before the page is called, so a new notice does not wait
            // for the page.
            const std::lock_guard<std::mutex> lock(m_chatMutex);
            waiting = {m_strChatMessage, m_nChatNumber};
            m_strChatMessage.clear();
            m_nChatNumber = 0;
        }
        // Both halves must be present. Text "hi" with number 3 reaches the page as "Param=hi|$|3".
        if (!waiting.first.empty() && waiting.second != 0)
            m_pWebChatView->StatusNotify("Type=ActionEvent&Status=ActiveWebChatPage&Param=" + waiting.first + "|$|" +
                                         std::to_string(waiting.second));
    } else if (m_bWebChatEnabled && !m_strStartUrl.empty()) {
        // m_strStartUrl is filled by open_initial_pages, so before that message this branch is
        // skipped. The tab opens with the start address and is then sent to the same address with
        // the web-chat action in place of the start action.
        m_pWebChatView = OpenUrlInNewView(m_strStartUrl, PageView::kWebChatPage);
        if (m_pWebChatView) m_pWebChatView->LoadURL(quorvex::replace_all(m_strStartUrl, kStartAction, kWebChatAction));
    } else {
        // Nothing to open: the agent hears why instead of a button that does nothing.
        ShowSystemMessage(GetDesktopString("CMainFrame", m_bWebChatEnabled ? "STRING_NO_WEB_CHAT_PAGE" : "STRING_NO_WEB_CHAT"));
    }
    // Reached on each of the three paths, so pressing the button ends the flashing even when there
    // was no page to open.
    chat_button_->StopFlash();
}

// An IVR that handed the call back tells whether the merchant was verified; a verified one opens the
// call page. The parameter: fields split at ",", each split at ";".
void CMainFrame::verify_merchant(const std::string& text)
{
    // deliver_page_event passes every event text through here, so unrelated events have to drop
    // out first.
    if (!CEnvironment::GetInstance().IVRToAgentPrompt || text.find(kIvrReturn) == std::string::npos) return;
    const size_t param = text.find("Param");
    if (param == std::string::npos) return;
    // The 6 skips "Param=". The min covers a text that ends in "Param": there param + 6 is one
    // past the size and substr would throw, whereas now it yields an empty string.
    // "Param=a,b,1;5550100,c" gives four fields, the third being "1;5550100".
    const std::vector<std::string> fields = quorvex::split_string(text.substr(std::min(text.size(), param + 6)), ",");
    // Four fields are required although only the third is read; a shorter list is ignored without
    // a notice.
    if (fields.size() < 4) return;
    const std::vector<std::string> third = quorvex::split_string(fields[2], ";");
    if (third.size() < 2) return;
    const AgentSession& s = *session_;
    const auto says = [](const char* key) { return QString::fromStdString(GetDesktopString("CMainFrame", key)); };
    // "0" is a failed verification, with the reason as an optional third item: "0;x;expired" shows
    // "expired" in the longer text, "0;x" shows the plain one. A code other than "0" or "1" is
    // ignored below.
    if (third[0] == "0") {
        const QString failed = third.size() < 3 ? says("STRING_MERCHANT_FAILED")
                                                : says("STRING_MERCHANT_FAILED_REASON").arg(QString::fromStdString(third[2]));
        notice_(g_ProductName, failed.toStdString());
        return;
    }
    if (third[0] != "1") return;
    notice_(g_ProductName, says("STRING_MERCHANT_VERIFIED").toStdString());
    // The caller comes from the IVR's answer, third[1], while the other call data is taken from
    // the session.
    const std::string url =
        m_strWebBase + "?actiontype=CallPhone&callid=" + UrlEncode(s.m_strCallId) + "&callerid=" +
        UrlEncode(EncodeNumberForPage(third[1], s.m_bHideNumbers)) + "&calleeid=" +
        UrlEncode(EncodeNumberForPage(s.m_strCallee, s.m_bHideNumbers)) + "&calltype=" + std::to_string(s.m_nCallType) +
        "&isskill=" + (s.m_strSkillGroup.empty() ? "0" : "1") + "&uuid=" + UrlEncode(s.m_strPrivateData) +
        "&originaldata=" + UrlEncode(s.m_strOriginalData) + "&agentname=" + UrlEncode(s.m_strAgentAccount) +
        "&corpname=" + EncodeForUrlIfSet(s.m_strCompany) + "&deptname=" + EncodeForUrlIfSet(s.m_strDepartment);
    if (PageView* view = OpenUrlInNewView(url, PageView::kOtherPage)) m_pPageView = view;
}

// close_tab wants an index, so the view is looked up first, which relies on Views() following the
// tab order. A view that is no longer listed is ignored.
void CMainFrame::close_view(PageView* view)
{
    const std::vector<PageView*> views = Views();
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i] == view) return close_tab(static_cast<int>(i));
}

void CMainFrame::close_monitor_tabs()
{
    // A page counts as a monitor page if its address contains the marker at any position.
    // close_view looks up the index anew for each one, which matters because a closed tab shifts
    // those behind it.
    for (PageView* view : Views())
        if (view->Url().find(kMonitorPage) != std::string::npos) close_view(view);
}
