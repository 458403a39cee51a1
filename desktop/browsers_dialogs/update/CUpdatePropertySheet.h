#pragma once
// The update wizard: the tip page, then the download page. It cannot be closed from its title bar;
// Cancel asks first. It ends with kUpdateStarted once the updater runs (the desktop must then end),
// kDownloadDeclined when a failed download is not tried again, else Accepted (Finish) or Rejected.

#include "desktop/browsers_dialogs/update/update_texts.h"

#include <QWizard>

class CUpdateTipPage;
class CUpdateDownPage;

class CUpdatePropertySheet : public QWizard {
    Q_OBJECT
public:
    static constexpr int kUpdateStarted = 4096;
    static constexpr int kDownloadDeclined = 4097;
    static constexpr int kTipPage = 0;
    static constexpr int kDownPage = 1;
    // The pages' background in the language package.
    static constexpr const char* kImageFolder = "UpdateTipsPage";
    static constexpr const char* kImageName = "AutoUpdateBG.bmp";

    CUpdatePropertySheet(CUpdateTipPage* tip, CUpdateDownPage* down, QWidget* parent = nullptr);

    void SetAsker(update_texts::asker a) { ask_ = std::move(a); }
    void reject() override;  // Cancel and Esc
    // Ends the wizard with the result (the download page's way out).
    void OnTip(int result) { done(result); }

    int mustUpdate = 0;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CUpdateDownPage* down_;
    update_texts::asker ask_ = update_texts::Ask;
};
