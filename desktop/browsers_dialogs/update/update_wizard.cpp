/*
 * Turns a finished update check into a modal wizard run. The environment supplies the server's
 * settings and the offer supplies the package; both go into the download page, which the property
 * sheet takes together with the tip page. The sheet's result goes back to the caller, and a
 * started update also ends the application's event loop.
 */
#include "desktop/browsers_dialogs/update/update_wizard.h"

#include "desktop/browsers_dialogs/update/CUpdatePropertySheet.h"
#include "desktop/browsers_dialogs/update/CUpdateTipPage.h"
#include "desktop/browsers_dialogs/update/update_names.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/Utilities.h"

#include <QCoreApplication>

CUpdateDownPage::settings UpdateSettings()
{
    const CEnvironment& env = CEnvironment::GetInstance();
    CUpdateDownPage::settings s;
    s.host = env.UpdateServerHost;
    s.https = env.UpdateHttps != 0;
    s.publicKey = env.UpdatePublicKey;
    s.programFolder = GetModulePath();
    return s;
}

int RunUpdateWizard(const UpdateCheckResult& offer, QWidget* parent)
{
    // The name goes into a URL and a path: a server's answer with any other name offers nothing.
    if (!update_names::IsPackageName(offer.packageName)) {
        WriteGuiLog("RunUpdateWizard: the update server named no acceptable package");
        return QDialog::Rejected;
    }
    const bool must = offer.status == UpdateCheckResult::kNewerForced;
    auto* tip = new CUpdateTipPage;
    auto* down = new CUpdateDownPage(UpdateSettings());
    tip->SetNotes(offer.whatsNew);
    down->packageName = offer.packageName;
    down->resetRegistry = offer.resetRegistry;
    CUpdatePropertySheet sheet(tip, down, parent);
    // The sheet and both pages get the same flag, and get it before exec() runs them.
    sheet.mustUpdate = tip->mustUpdate = down->mustUpdate = must ? 1 : 0;
    const int result = sheet.exec();
    if (result == CUpdatePropertySheet::kUpdateStarted) {
        WriteGuiLog("RunUpdateWizard: the updater takes over; the desktop ends");
        // exit() just tells the event loop to end, so the return below still runs.
        QCoreApplication::exit(0);
    }
    return result;
}
