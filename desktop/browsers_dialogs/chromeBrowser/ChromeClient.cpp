#include "desktop/browsers_dialogs/chromeBrowser/ChromeClient.h"

#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDialog.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageScript.h"
#include "desktop/foundation/DesktopLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cstdlib>

namespace {

constexpr int kAborted = -3;
constexpr const char* kScriptName = "orvantel-page-api";

// Catches where a pop-up wants to go, then goes away without loading it.
class PopupCatcher : public QWebEnginePage {
public:
    PopupCatcher(QWebEngineProfile* profile, ChromeClient* opener) : QWebEnginePage(profile, opener), opener_(opener) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (!url.isEmpty() && url != QUrl("about:blank")) emit opener_->popupRequested(url);
        deleteLater();
        return false;
    }

private:
    ChromeClient* opener_;
};

QWebEngineScript page_api_script()
{
    QWebEngineScript s;
    s.setName(kScriptName);
    s.setSourceCode(PageScriptSource());
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

}  // namespace

ChromeClient::ChromeClient(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    connect(this, &QWebEnginePage::loadingChanged, this, &ChromeClient::on_loading);
    scripts().insert(page_api_script());
}

QString ChromeClient::ErrorPage(const QUrl& url, const QString& error, int code)
{
    return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + url.toString().toHtmlEscaped() + " with error " +
           error.toHtmlEscaped() + " (" + QString::number(code) + ").</h2></body></html>";
}

void ChromeClient::on_loading(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == kAborted) return;
    // A server's own error answer is a page of its own; only loads that got no answer are replaced.
    const auto domain = info.errorDomain();
    if (domain == QWebEngineLoadingInfo::NoErrorDomain || domain == QWebEngineLoadingInfo::HttpStatusCodeDomain) return;
    // Network errors are negative, as the engine counts them.
    const int code = -std::abs(info.errorCode());
    setHtml(ErrorPage(info.url(), info.errorString(), code), info.url());
}

bool ChromeClient::acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame)
{
    if (main_frame) emit mainFrameNavigating(url);
    return true;
}

bool ChromeClient::javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& value, QString* result)
{
    if (!msg.startsWith(QString::fromLatin1(kPagePromptPrefix))) return QWebEnginePage::javaScriptPrompt(origin, msg, value, result);
    const QJsonObject call = QJsonDocument::fromJson(msg.mid(int(qstrlen(kPagePromptPrefix))).toUtf8()).object();
    // A new document asks whether it gets the page interfaces, before the tab may show its address:
    // only the business sites do.
    if (call["api"].toString() == "offer") {
        *result = PageCommands::IsBusinessOrigin(origin) ? "{\"value\":true}" : "{}";
        return true;
    }
    // Only the top document of a business site: a frame of another site has another origin.
    const QUrl page = url();
    if (origin.scheme() != page.scheme() || origin.host() != page.host() || origin.port(-1) != page.port(-1)) {
        *result = QString();
        return true;
    }
    if (call["api"].toString() == "dialog") {
        *result = expect_dialog(call["args"].toArray()) ? "{\"value\":true}" : "{}";
        return true;
    }
    const auto api = call["api"].toString() == "bridge" ? PageCommands::Api::Bridge : PageCommands::Api::External;
    QString error;
    const QVariant value_back = PageCommands::Call(api, url(), call["name"].toString(), call["args"].toArray().toVariantList(), &error);
    QJsonObject answer;
    if (!error.isEmpty()) answer["error"] = error;
    else if (value_back.isValid()) answer["value"] = QJsonValue::fromVariant(value_back);
    *result = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    return true;
}

// A modeless dialog as the modal one: only a business site's page, only of a web address.
bool ChromeClient::expect_dialog(const QJsonArray& args)
{
    const QUrl target(args.at(0).toString());
    if (!PageCommands::IsBusinessOrigin(url()) || (target.scheme() != "http" && target.scheme() != "https")) {
        WriteGuiLog("page dialog refused: " + target.toString().toStdString());
        return false;
    }
    dialogs_.push_back(args);
    return true;
}

QWebEnginePage* ChromeClient::createWindow(WebWindowType)
{
    if (dialogs_.empty()) return new PopupCatcher(profile(), this);
    const QJsonArray args = dialogs_.front();
    dialogs_.pop_front();
    return PageDialog::OpenModeless(this, args.at(1), args.at(2).toString());
}
