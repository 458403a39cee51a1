#pragma once
// The dialogs a page opens with window.external: a page view of its own in a dialog over the window,
// whose page finds the opener's argument in window.dialogArguments.
// showModalDialog: what the dialog's page leaves in window.returnValue when it or the agent closes the
// dialog is the opener's result. The opener's script waits meanwhile in a synchronous request to the
// scheme kDialogScheme, which is answered with that value.
// showModelessDialog: the engine opens the address as a new window of the opener (window.open), whose
// page the dialog shows; the opener gets that window and goes on. The dialog goes with the opener's view.

#include <QDialog>
#include <QJsonValue>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class ChromeBrowserView;
class QWebEnginePage;

extern const char* const kDialogScheme;

class PageDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 640, kHeight = 480;
    static constexpr int kReturnWaitMs = 2000;  // for a page too busy to give its value

    enum class Kind { Modal, Modeless };
    PageDialog(Kind kind, const QJsonValue& argument, const QString& options, QWidget* parent);

    // The modeless dialog for the window the engine opens for opener; its page, which the engine loads.
    static QWebEnginePage* OpenModeless(QWebEnginePage* opener, const QJsonValue& argument, const QString& options);

    ChromeBrowserView* View() const { return view_; }
    QJsonValue Result() const { return result_; }
    // The size the opener asks for ("dialogWidth:400px; dialogHeight:300px"), else the default.
    static QSize SizeOf(const QString& options);

    void reject() override;  // the agent's close: the page's value is still taken

private:
    void finish();

    const Kind kind_;
    ChromeBrowserView* view_;
    QJsonValue result_ = QJsonValue::Null;
    bool finishing_ = false;
};

// Opens the dialog for a business page's request and answers the request when the dialog closes.
class PageDialogScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};
