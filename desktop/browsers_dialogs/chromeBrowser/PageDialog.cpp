#include "desktop/browsers_dialogs/chromeBrowser/PageDialog.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeBrowserView.h"
#include "desktop/browsers_dialogs/chromeBrowser/ChromeClient.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/foundation/DesktopLog.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

const char* const kDialogScheme = "orvantel-dialog";

namespace {

constexpr const char* kArgumentScript = "orvantel-dialog-arguments";

// The engine learns its schemes before the application starts.
void register_scheme()
{
    QWebEngineUrlScheme scheme(kDialogScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}
Q_CONSTRUCTOR_FUNCTION(register_scheme)

QString json_literal(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

QWebEngineScript argument_script(const QJsonValue& argument)
{
    QWebEngineScript s;
    s.setName(kArgumentScript);
    s.setSourceCode("window.dialogArguments = " + json_literal(argument) + "[0];");
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

int length_of(const QString& options, const char* name, int fallback)
{
    const QRegularExpression re(QString("(?:^|;)\\s*%1\\s*[:=]\\s*(\\d+)\\s*(?:px)?\\s*(?:;|$)").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(options);
    return m.hasMatch() ? m.captured(1).toInt() : fallback;
}

// A modal dialog belongs to the modal dialog it opens from, else to the pages' window, whichever
// window has the keys.
QWidget* modal_owner()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    const PageHost& host = PageCommands::Host();
    QWidget* window = host.window ? host.window() : nullptr;
    return window ? window : QApplication::activeWindow();
}

void answer(QWebEngineUrlRequestJob* job, const QJsonValue& value)
{
    auto* body = new QBuffer(job);
    body->setData(json_literal(value).toUtf8());
    job->reply("application/json", body);
}

}  // namespace

PageDialog::PageDialog(Kind kind, const QJsonValue& argument, const QString& options, QWidget* parent)
    : QDialog(parent), kind_(kind), view_(new ChromeBrowserView(ChromeBrowserView::kOtherPage, this))
{
    setModal(kind == Kind::Modal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(SizeOf(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &ChromeBrowserView::titleChanged, this,
            [this](const std::string& title) { setWindowTitle(QString::fromStdString(title)); });
    connect(view_, &ChromeBrowserView::closeRequested, this, &PageDialog::finish);
    // The dialog's own pop-ups become tabs of the window.
    connect(view_, &ChromeBrowserView::openInNewTab, this, [](const std::string& to) {
        if (PageCommands::Host().open_in_tab) PageCommands::Host().open_in_tab(QUrl(QString::fromStdString(to)));
    });
    if (ChromeClient* page = view_->Client()) page->scripts().insert(argument_script(argument));
}

QWebEnginePage* PageDialog::OpenModeless(QWebEnginePage* opener, const QJsonValue& argument, const QString& options)
{
    // A child of the opener's view: closing its tab or the window closes the dialog.
    auto* dialog = new PageDialog(Kind::Modeless, argument, options, QWebEngineView::forPage(opener));
    dialog->show();
    return dialog->view_->Client();
}

QSize PageDialog::SizeOf(const QString& options)
{
    return {length_of(options, "dialogWidth", kWidth), length_of(options, "dialogHeight", kHeight)};
}

void PageDialog::reject()
{
    finish();
}

// The value is read before the page goes; a page that does not answer in time leaves none.
void PageDialog::finish()
{
    if (finishing_) return;
    finishing_ = true;
    ChromeClient* page = view_->Client();
    if (!page || kind_ == Kind::Modeless) return done(Rejected);
    QTimer::singleShot(kReturnWaitMs, this, [this] { done(Rejected); });
    QPointer<PageDialog> self(this);
    page->runJavaScript("window.returnValue", [self](const QVariant& value) {
        if (!self) return;
        if (value.isValid()) self->result_ = QJsonValue::fromVariant(value);
        self->done(Accepted);
    });
}

// The request: the dialog's absolute address, the argument and the options, as a JSON array in the
// query. Only the business sites' pages open dialogs, and only of web addresses.
void PageDialogScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QJsonArray args =
        QJsonDocument::fromJson(QUrl::fromPercentEncoding(job->requestUrl().query(QUrl::FullyEncoded).toUtf8()).toUtf8())
            .array();
    const QUrl target(args.at(0).toString());
    if (!PageCommands::IsBusinessOrigin(job->initiator()) || (target.scheme() != "http" && target.scheme() != "https")) {
        WriteGuiLog("page dialog refused: " + target.toString().toStdString());
        return answer(job, QJsonValue::Null);
    }
    auto* dialog = new PageDialog(PageDialog::Kind::Modal, args.at(1), args.at(2).toString(), modal_owner());
    dialog->View()->LoadURL(target.toString().toStdString());
    // The opener may be gone by then, and its request with it.
    QPointer<QWebEngineUrlRequestJob> waiting(job);
    connect(dialog, &QDialog::finished, dialog, [dialog, waiting] {
        if (waiting) answer(waiting, dialog->Result());
    });
    dialog->show();
}
