// A business page logs the agent in (1702, 1703): the login window's edits take the page's account and
// password and its login button is pressed, later, as if the agent had pressed it.

#include "desktop/shell/CLoginDlg.h"
#include "desktop/shell/PageLogin.h"
#include "desktop/shell/frame/TelephonyCommands.h"

#include "desktop/browsers_dialogs/chromeBrowser/PageCommands.h"
#include "desktop/controls/COVEditCtrl.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"

#include <algorithm>

// The handler's return value is the page's answer, so it must be ready before the login itself has
// run.
void CLoginDlg::wire_page_login()
{
    main_frame_->Telephony()->SetPageLogin([this](bool with_token, const std::string& text) {
        return with_token ? OnWebLoginS(text) : OnWebLogin(text);
    });
}

int CLoginDlg::OnWebLogin(const std::string& text)
{
    return page_login(ParseWebLogin(text, CEnvironment::GetInstance().PageLoginPassword));
}

int CLoginDlg::OnWebLoginS(const std::string& coded)
{
    return page_login(ParseWebLoginS(coded, PageCommands::Token()));
}

// Takes the request by value, so that the password wiped at the end is this function's own copy.
int CLoginDlg::page_login(PageLogin request)
{
    const int result = request.Result();
    // Runs before the outcome is looked at, so even a refused request can change the login type.
    if (request.set_type) m_nLoginType = request.login_type;
    switch (request.outcome) {
    case PageLogin::NoDefault:
        WriteGuiLog("page login refused: an account alone, and no page-login password is set");
        main_frame_->ShowSystemMessage(GetDesktopString("CLoginDlg", "STRING_NO_PAGE_LOGIN_PASSWORD"), "system");
        break;
    case PageLogin::NoMatch: WriteGuiLog("page login refused: not the token the page was given"); break;
    case PageLogin::Login:
        // Without fill the edits keep their present text, and the queued login finds that.
        if (request.fill) {
            account_->setText(QString::fromStdString(request.account));
            password_->setText(QString::fromStdString(request.password));
        }
        // Queued, so OnLogin runs from the event loop after this function has returned its result.
        // The edits must therefore be filled already and keep their text until then.
        QMetaObject::invokeMethod(this, &CLoginDlg::OnLogin, Qt::QueuedConnection);
        break;
    default: break;
    }
    // Every case breaks to here; an early return in the switch would skip the wipe.
    std::fill(request.password.begin(), request.password.end(), '\0');
    return result;
}
