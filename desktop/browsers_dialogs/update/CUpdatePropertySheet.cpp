/*
 * Sets up the two-page wizard and puts a question in front of every Cancel. On the download page
 * reject holds the page's events while the question is open, then either releases them or stops
 * the download before closing; on the tip page it only asks.
 */
#include "desktop/browsers_dialogs/update/CUpdatePropertySheet.h"

#include "desktop/browsers_dialogs/update/CUpdateDownPage.h"
#include "desktop/browsers_dialogs/update/CUpdateTipPage.h"

#include <QCloseEvent>

namespace {
constexpr const char* kSection = "AfxMessageBox";
}

CUpdatePropertySheet::CUpdatePropertySheet(CUpdateTipPage* tip, CUpdateDownPage* down, QWidget* parent)
    : QWizard(parent), down_(down)
{
    setWizardStyle(QWizard::ClassicStyle);
    // The download page has no way back: only Finish and Cancel.
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage | QWizard::NoDefaultButton);
    setPage(kTipPage, tip);
    setPage(kDownPage, down);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowTitle(update_texts::Text("CLoginDlg", "UPDATETIP"));
}

void CUpdatePropertySheet::reject()
{
    const bool downloading = currentId() == kDownPage;
    if (downloading) down_->Hold();
    // The warning wording is for refusing a required update on the tip page; cancelling a running
    // download gets the plain question.
    const bool warn = !downloading && mustUpdate;
    const bool yes = ask_(update_texts::Text(kSection, warn ? "TIP_INFO2" : "TIP_INFO1"),
                          update_texts::Text(kSection, "TIP"), warn ? QMessageBox::Warning : QMessageBox::Information);
    if (downloading) {
        if (!yes) {
            down_->Release();
            return;
        }
        down_->StopDownload();
    }
    if (yes) QWizard::reject();
}

// Ignoring the event keeps the wizard open.
void CUpdatePropertySheet::closeEvent(QCloseEvent* event) { event->ignore(); }
