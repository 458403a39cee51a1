#pragma once
// The update offer of a finished check, as the login window shows it: the wizard, run modally.

#include "desktop/browsers_dialogs/UpdateCheckResult.h"
#include "desktop/browsers_dialogs/update/CUpdateDownPage.h"

class QWidget;

// The download's settings from Config.ini ([Update] ServerHost, Https, PublicKey) and the program folder.
CUpdateDownPage::settings UpdateSettings();

// Runs the wizard for the offer; for a required update (status 3) it cannot be declined lightly.
// Returns how it ended; on CUpdatePropertySheet::kUpdateStarted the application is asked to quit,
// so that the updater can replace its files.
int RunUpdateWizard(const UpdateCheckResult& offer, QWidget* parent);
