#pragma once
// The page of one view: answers the page calls that return at once, turns pop-ups into new tabs (the
// window of a modeless dialog the page asked for into that dialog), shows a plain page for a failed
// load, and offers the page interfaces to business pages only.

#include <QJsonArray>
#include <QWebEnginePage>

#include <deque>
#include <functional>

class ChromeClient : public QWebEnginePage {
    Q_OBJECT
public:
    explicit ChromeClient(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The plain error page of a failed load, its texts as text.
    static QString ErrorPage(const QUrl& url, const QString& error, int code);

signals:
    void popupRequested(const QUrl& url);
    // A new document is about to replace the main frame's.
    void mainFrameNavigating(const QUrl& url);

protected:
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& value, QString* result) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    void on_loading(const class QWebEngineLoadingInfo& info);
    bool expect_dialog(const QJsonArray& args);

    // The modeless dialogs asked for whose window the engine has yet to open: [address, argument, options].
    std::deque<QJsonArray> dialogs_;
};
