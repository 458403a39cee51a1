// A stand-in desktop for the whole-update test, copied into a temporary program folder as
// Tambra_Client: on its first start it notes "old started", reads [Update] from the Config.ini named by
// UPDATE_E2E_CONFIG, runs the desktop's update wizard answering Yes, and ends as the desktop does
// when the updater runs. Started again (the updater kept the old version), it notes "old restarted".

#include "desktop/browsers_dialogs/update/CUpdatePropertySheet.h"
#include "desktop/browsers_dialogs/update/update_wizard.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/Environment.h"
#include "desktop/foundation/ResourceLoader.h"

#include <QApplication>
#include <QTimer>
#include <QWizard>

#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    const char* marker = std::getenv("UPDATE_E2E_MARKER");
    const char* config = std::getenv("UPDATE_E2E_CONFIG");
    if (marker == nullptr || config == nullptr) return 2;
    const bool restarted = std::ifstream(marker).good();
    std::ofstream(marker, std::ios::app) << (restarted ? "old restarted\n" : "old started\n");
    if (restarted) return 0;

    QApplication app(argc, argv);
    ResourceLoader::GetInstance().LoadBuiltIn();
    SetDesktopTextSource([](const std::string& section, const std::string& key) {
        return ResourceLoader::GetInstance().GetString(section, key);
    });
    CEnvironment::GetInstance().Load(config);
    UpdateCheckResult offer;
    offer.status = UpdateCheckResult::kNewerOptional;
    offer.packageName = "Tambra_Update.cab";
    // As in the desktop, the wizard runs from the event loop, which it ends once the updater runs.
    QTimer::singleShot(0, [offer] {
        // The agent answers Yes on the tip page.
        QTimer::singleShot(0, [] {
            if (auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget())) wizard->next();
        });
        const int result = RunUpdateWizard(offer, nullptr);
        std::cerr << "update_desktop: the wizard ended with " << result << "\n";
        if (result != CUpdatePropertySheet::kUpdateStarted) QCoreApplication::exit(1);
    });
    return app.exec();
}
