// The pages' side of the main window: what a page view tells the window, what the pages' calls reach,
// and the tool-bar commands that act on the current page.

#include "desktop/shell/frame/CMainFrame.h"

#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDownloads.h"
#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/DesktopTexts.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kCmdBack = 355, kCmdForward = 356, kCmdReload = 383, kCmdStop = 384;
constexpr const char* kMonitorPage = "monitor/index";
constexpr const char* kDownloadSender = "Chorme Text";

}  // namespace

void CMainFrame::connect_page_host()
{
    QPointer<CMainFrame> self(this);
    PageHost& host = PageCommands::Host();
    host.bridge = [self](const std::vector<char>& record) {
        intptr_t answer = 0;
        if (self) self->OnBridgeCommand(record.data(), record.size(), &answer);
        return answer;
    };
    host.copy_data = [self](uint32_t kind, const std::vector<std::string>& texts) {
        if (self) self->OnCopyData(kind, texts);
    };
    host.page_event = [self](const std::string& text) {
        if (self) self->PageEvent(text);
    };
    host.agent_state = [self] { return self ? self->AgentState() : 0; };
    host.open_in_tab = [self](const QUrl& url) {
        if (self) self->OpenUrlInNewView(url.toString().toStdString(), PageView::kOtherPage);
    };
    PageDownloads::SetReporter([self](const std::string& text) {
        if (self) self->ShowSystemMessage(text, kDownloadSender, 0);
    });
    // Not modal: a page's call never waits on the agent.
    host.box = [self](const std::string& key, const std::string& caption) {
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(caption),
                                    QString::fromStdString(GetDesktopString("ChromeApp", key)), QMessageBox::Ok, self);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    };
}

void CMainFrame::wire_page(PageView* view)
{
    PageCommands::SetWebBase(m_strWebBase);
    connect(view, &PageView::titleChanged, this, [this, view](const std::string& title) { SetTabTitle(view, title); });
    connect(view, &PageView::addressChanged, this, [this, view](const std::string& url) {
        if (view != GetCurrentView()) return;
        address_edit_->setText(QString::fromStdString(url));
        controls_[kCmdBack]->setEnabled(view->CanGoBack());
        controls_[kCmdForward]->setEnabled(view->CanGoForward());
    });
    // Pop-ups and closes arrive while the page is inside its own call: the window acts afterwards.
    connect(view, &PageView::openInNewTab, this, [this](const std::string& url) {
        QTimer::singleShot(0, this, [this, url] { OpenUrlInNewView(url, PageView::kOtherPage); });
    });
    connect(view, &PageView::closeRequested, this, [this, v = QPointer<PageView>(view)] {
        QTimer::singleShot(0, this, [this, v] {
            if (v) close_view(v);
        });
    });
    connect(view, &PageView::numberDoubleClicked, this, [this](const QString& number) { number_edit_->setText(number); });
    connect(view, &PageView::monitorDoubleClicked, this, [this] { QTimer::singleShot(0, this, [this] { close_monitor_tabs(); }); });
}

bool CMainFrame::page_command(int id)
{
    PageView* view = GetCurrentView();
    switch (id) {
    case kCmdBack: if (view) view->GoBack(); return true;
    case kCmdForward: if (view) view->GoForward(); return true;
    case kCmdReload: if (view) view->ReloadIgnoreCache(); return true;
    case kCmdStop: if (view) view->StopLoad(); return true;
    default: return false;
    }
}

void CMainFrame::close_view(PageView* view)
{
    const std::vector<PageView*> views = Views();
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i] == view) return close_tab(static_cast<int>(i));
}

void CMainFrame::close_monitor_tabs()
{
    for (PageView* view : Views())
        if (view->Url().find(kMonitorPage) != std::string::npos) close_view(view);
}
