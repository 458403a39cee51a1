#pragma once
// One tab's page: the business site in a QWebEngineView, with the calls the main window makes on a
// page view. Before the engine runs the view only remembers the address it was asked to load (the
// engine view is made only then: making one starts the engine).

#include <QQueue>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QWidget>

#include <string>

class ChromeClient;
class QWebChannel;
class QWebEngineView;
namespace vigilox {
class CVigilox_MFCCtrl;
}

// What the page's script calls through the web channel; the calls wait in a bounded queue so that a
// page that floods them cannot hold up the window.
class PageHostObject : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxQueued = 256, kPerTurn = 16;
    explicit PageHostObject(class ChromeBrowserView* view);
    Q_INVOKABLE void call(const QString& api, const QString& name, const QVariantList& args);
    int Dropped() const { return dropped_; }

private:
    struct Pending {
        QString api, name;
        QVariantList args;
    };
    void drain();
    ChromeBrowserView* view_;
    QQueue<Pending> queue_;
    bool draining_ = false;
    int dropped_ = 0;
};

class ChromeBrowserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMainPage = 0, kWebChatPage = 1, kOtherPage = -1;
    static constexpr int kMaxReceived = 200;

    explicit ChromeBrowserView(int page_kind, QWidget* parent = nullptr);
    ~ChromeBrowserView() override;

    int PageKind() const { return page_kind_; }
    void LoadURL(const std::string& url);
    const std::string& Url() const { return url_; }
    const std::string& Title() const { return title_; }
    bool CanGoBack() const;
    bool CanGoForward() const;
    void GoBack();
    void GoForward();
    void ReloadIgnoreCache();
    void StopLoad();
    // A status text for the page's orvantel_client_js_api_StatusNotify (or StatusNotify) function.
    void StatusNotify(const std::string& text);
    const QStringList& Received() const { return received_; }

    // The engine gives and takes the page.
    void CreateBrowser();
    void CloseBrowser();
    bool HasBrowser() const { return client_ != nullptr; }
    ChromeClient* Client() const { return client_; }
    ChromeClient* page() const { return client_; }
    QWebEngineView* Browser() const { return web_; }
    PageHostObject* HostObject() const { return host_; }
    // The monitor control of the page's document; none for documents of other sites.
    vigilox::CVigilox_MFCCtrl* MonitorControl() const { return monitor_; }

    // A call of the page's script, checked against the page's site at the time it runs.
    void RunPageCall(const QString& api, const QString& name, const QVariantList& args);

signals:
    void titleChanged(const std::string& title);
    void addressChanged(const std::string& url);
    void openInNewTab(const std::string& url);
    void closeRequested();
    void numberDoubleClicked(const QString& number);
    void monitorDoubleClicked();
    void loadFinished(bool ok);

private:
    void on_url(const QUrl& url);
    void on_title(const QString& title);
    void double_click(const QString& tag, const QString& text);
    void offer_monitor_control(const QUrl& url);

    int page_kind_;
    std::string url_, title_;
    QStringList received_;
    QWebEngineView* web_ = nullptr;
    ChromeClient* client_ = nullptr;
    QWebChannel* channel_ = nullptr;
    PageHostObject* host_ = nullptr;
    vigilox::CVigilox_MFCCtrl* monitor_ = nullptr;
};
