/*
 * Shows one browser tab and links its page's script to the desktop. The tab holds an address and
 * title at all times, but an engine view and page only between CreateBrowser and CloseBrowser; a
 * null client_ marks the state without them, and the methods check it before they touch the page.
 * Script calls arrive over the web channel at PageHostObject, wait in its queue and reach
 * RunPageCall in small batches from the event loop. Page signals run the other way, updating url_
 * and title_ and passing on to the window that holds the tab. Status texts, page calls and the
 * monitor control are all limited to business origins.
 */
#include "desktop/browsers_dialogs/chromeBrowser/ChromeBrowserView.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeClient.h"
#include "desktop/browsers_dialogs/chromeBrowser/ChromeManager.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/browsers_dialogs/chromeBrowser/PhoneNumber.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "webmonitor/CVigilox_MFCCtrl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebChannel>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

// Stands in url_ for a tab asked to load an empty address; CreateBrowser does not load it.
constexpr const char* kBlankPage = "about:blank";
constexpr const char* kMonitorText = "呼叫监控";
constexpr const char* kHostName = "pageHost";
constexpr const char* kMonitorControlName = "Vigilox_MFC";
// Elements whose double-click is their own business, never a number.
const QStringList kOwnClicks = {"img", "button", "select", "a"};

// The text as a script literal: JSON escapes quotes, backslashes and line breaks; the line and
// paragraph separators are escaped too so that older engines read the literal whole.
QString script_literal(const QString& text)
{
    // A JSON document holds an array or object, so the text is wrapped in an array and the
    // brackets are cut off again: a"b becomes ["a\"b"], then "a\"b" with its quotes.
    QString s = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return s.replace(QChar(0x2028), "\\u2028").replace(QChar(0x2029), "\\u2029");
}

// [WebMonitor] AllowedAddresses: the centre and server addresses a page may name; none restricts nothing.
QStringList allowed_monitor_addresses()
{
    QStringList out;
    // Blank entries are skipped, so " a, ,b" gives a and b, and an empty setting gives an empty
    // list.
    for (const QString& a : QString::fromStdString(CEnvironment::GetInstance().WebMonitorAllowedAddresses).split(','))
        if (!a.trimmed().isEmpty()) out << a.trimmed();
    return out;
}

}  // namespace

PageHostObject::PageHostObject(ChromeBrowserView* view) : QObject(view), view_(view) {}

void PageHostObject::call(const QString& api, const QString& name, const QVariantList& args)
{
    // With 256 calls waiting, a further one is dropped and counted. The count is never reset, so
    // only the first drop is logged.
    if (queue_.size() >= kMaxQueued) {
        if (dropped_++ == 0) WriteGuiLog("page calls dropped: the page sends faster than they are handled");
        return;
    }
    queue_.enqueue({api, name, args});
    // The flag stays true from here until a drain leaves the queue empty, which keeps at most one
    // timer pending however many calls arrive.
    if (!draining_) {
        draining_ = true;
        QTimer::singleShot(0, this, &PageHostObject::drain);
    }
}

void PageHostObject::drain()
{
    // Forty waiting calls take three turns: 16, 16 and 8. A call queued while one of these runs
    // starts no timer of its own; the check after the loop picks it up.
    for (int i = 0; i < kPerTurn && !queue_.isEmpty(); ++i) {
        const Pending p = queue_.dequeue();
        view_->RunPageCall(p.api, p.name, p.args);
    }
    draining_ = !queue_.isEmpty();
    if (draining_) QTimer::singleShot(0, this, &PageHostObject::drain);  // the window gets its turn between
}

ChromeBrowserView::ChromeBrowserView(int page_kind, QWidget* parent) : QWidget(parent), page_kind_(page_kind)
{
    // The palette's window colour is painted only with auto fill on; it keeps the tab white while
    // there is no engine view.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Registration comes first because a start creates the browser of each registered view, this
    // one included. The CreateBrowser call below then returns at once; it does the work when the
    // engine was already running.
    ChromeManager::Register(this);
    ChromeManager::StartIfWanted();
    CreateBrowser();
}

ChromeBrowserView::~ChromeBrowserView()
{
    ChromeManager::Unregister(this);
    CloseBrowser();
}

void ChromeBrowserView::CreateBrowser()
{
    if (client_ || !ChromeManager::Started()) return;
    web_ = new QWebEngineView(this);
    layout()->addWidget(web_);
    client_ = new ChromeClient(ChromeManager::Profile(), web_);
    host_ = new PageHostObject(this);
    channel_ = new QWebChannel(client_);
    channel_->registerObject(kHostName, host_);
    client_->setWebChannel(channel_);
    // Connected before the load below, so that the first document's navigation already gets its
    // monitor control.
    connect(client_, &ChromeClient::mainFrameNavigating, this, &ChromeBrowserView::offer_monitor_control);
    connect(client_, &QWebEnginePage::urlChanged, this, &ChromeBrowserView::on_url);
    connect(client_, &QWebEnginePage::titleChanged, this, &ChromeBrowserView::on_title);
    connect(client_, &QWebEnginePage::loadFinished, this, &ChromeBrowserView::loadFinished);
    connect(client_, &QWebEnginePage::windowCloseRequested, this, &ChromeBrowserView::closeRequested);
    connect(client_, &ChromeClient::popupRequested, this,
            [this](const QUrl& url) { emit openInNewTab(url.toString().toStdString()); });
    web_->setPage(client_);
    // Loads the address remembered while there was no engine, or the last one shown before
    // CloseBrowser.
    if (!url_.empty() && url_ != kBlankPage) client_->load(QUrl(QString::fromStdString(url_)));
}

void ChromeBrowserView::CloseBrowser()
{
    if (!client_) return;
    QWebEngineView* web = web_;
    ChromeClient* client = client_;
    // Cleared before anything is deleted, so a call that comes in during the teardown finds no
    // browser and returns.
    client_ = nullptr;
    web_ = nullptr;
    delete host_;
    host_ = nullptr;
    delete monitor_;
    monitor_ = nullptr;
    channel_ = nullptr;
    delete client;  // the channel goes with it, and before the view that shows it
    delete web;
}

void ChromeBrowserView::LoadURL(const std::string& url)
{
    if (url.empty()) {
        // An empty address never replaces one already held.
        if (url_.empty()) url_ = kBlankPage;
        return;
    }
    url_ = url;
    // Without the engine the address is all the tab will ever show.
    title_ = client_ ? "Loading " + url : url;
    // A placeholder until the page reports a title of its own.
    emit titleChanged(title_);
    if (client_) client_->load(QUrl(QString::fromStdString(url)));
}

bool ChromeBrowserView::CanGoBack() const
{
    return client_ && client_->history()->canGoBack();
}

bool ChromeBrowserView::CanGoForward() const
{
    return client_ && client_->history()->canGoForward();
}

void ChromeBrowserView::GoBack()
{
    if (client_) client_->triggerAction(QWebEnginePage::Back);
}

void ChromeBrowserView::GoForward()
{
    if (client_) client_->triggerAction(QWebEnginePage::Forward);
}

void ChromeBrowserView::ReloadIgnoreCache()
{
    if (client_) client_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void ChromeBrowserView::StopLoad()
{
    if (client_) client_->triggerAction(QWebEnginePage::Stop);
}

void ChromeBrowserView::StatusNotify(const std::string& text)
{
    // Kept even when the page is not told; beyond 200 texts the oldest go.
    received_ << QString::fromStdString(text);
    while (received_.size() > kMaxReceived) received_.removeFirst();
    // Status texts tell about the agent: only the business sites hear them.
    if (!client_ || !PageCommands::IsBusinessOrigin(client_->url())) return;
    // The text is passed as an argument in literal form, so its quotes or line breaks cannot end
    // the string and run as script. A page with neither function ignores it.
    client_->runJavaScript("(function (t) {"
                           " if (typeof orvantel_client_js_api_StatusNotify != 'undefined') orvantel_client_js_api_StatusNotify(t);"
                           " else if (typeof StatusNotify != 'undefined') StatusNotify(t); })(" +
                           script_literal(QString::fromStdString(text)) + ");");
}

void ChromeBrowserView::RunPageCall(const QString& api, const QString& name, const QVariantList& args)
{
    // The origin is tested here and not when the call is queued, because the page may have moved
    // to another site in between.
    if (!client_ || !PageCommands::IsBusinessOrigin(client_->url())) {
        WriteGuiLog("page call refused: " + name.toStdString());
        return;
    }
    if (api == "view" && name == "dblclick") return double_click(args.value(0).toString(), args.value(1).toString());
    if (api != "bridge" && api != "external") return;
    // Nobody waits for a queued call, so its result and error are dropped; calls that need an
    // answer go through ChromeClient's prompt instead.
    PageCommands::Call(api == "bridge" ? PageCommands::Api::Bridge : PageCommands::Api::External, client_->url(), name,
                       args, nullptr);
}

void ChromeBrowserView::double_click(const QString& tag, const QString& text)
{
    // Tested before the tag, so a button with this text still counts.
    if (text == kMonitorText) emit monitorDoubleClicked();
    if (kOwnClicks.contains(tag)) return;
    const QString number = NormalizePhoneNumber(text);
    if (!number.isEmpty()) emit numberDoubleClicked(number);
}

// Each document gets a control of its own, as it would get its own embedded control: the connection
// and subscriptions of the page before end with it. Only the business sites' documents get one.
void ChromeBrowserView::offer_monitor_control(const QUrl& url)
{
    // The old control goes on each main-frame navigation, even when the next document gets none.
    // It leaves the channel before it is deleted.
    if (monitor_) {
        channel_->deregisterObject(monitor_);
        delete monitor_;
        monitor_ = nullptr;
    }
    // Judged by the address being navigated to, as the page's own url() may still name the
    // document being left.
    if (!PageCommands::IsBusinessOrigin(url)) return;
    monitor_ = new vigilox::CVigilox_MFCCtrl(this);
    monitor_->setAllowedAddresses(allowed_monitor_addresses());
    channel_->registerObject(kMonitorControlName, monitor_);
}

void ChromeBrowserView::on_url(const QUrl& url)
{
    // An empty address is ignored, so url_ keeps one that CreateBrowser can load again.
    if (url.isEmpty()) return;
    url_ = url.toString().toStdString();
    emit addressChanged(url_);
}

void ChromeBrowserView::on_title(const QString& title)
{
    if (title.isEmpty()) return;
    title_ = title.toStdString();
    emit titleChanged(title_);
}
