/*
 * Runs the setup program from start to end inside InitInstance, and clears stale per-user keys by
 * name prefix. The language package is loaded first because the later message boxes take their
 * texts from it, and the lock check comes next, before anything on the machine is touched. Then
 * the model is loaded, dead runs are settled, and their lines are handed to the wizard, which
 * works on the same model. An InstallException from any of these later steps ends in one error
 * box.
 */
#include "installer/ui/CIInstallerApp.h"

#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/UserLanguage.h"
#include "installer/model/InstallSequence.h"
#include "installer/model/InstallTexts.h"
#include "installer/ui/CInstPropertySheet.h"
#include "installer/ui/CMainFrame.h"
#include "installer/ui/RunningSetup.h"
#include "installer/ui/SmallDialogs.h"
#include "installer/ui/WaitingWork.h"

#include "platform/process.h"

#include <QApplication>
#include <QMessageBox>

#include <unistd.h>

namespace {

constexpr const char* kChinesePackage = "installer_cn.zip";
constexpr const char* kEnglishPackage = "installer_en.zip";
// Said when the chosen package cannot be read, in that package's language.
constexpr const char* kChinesePackageMissing = "未找到资源包";
// These two texts are built in because the package that would supply them is the very thing that
// failed to load.
constexpr const char* kEnglishPackageMissing = "The setup's language package was not found.";
constexpr const char* kUserKey = "Software\\Orvantel";
constexpr const char* kDesktopKey = "Kalvora";
constexpr const char* kPrefixes[] = {"CCN123", "TAMBRA123"};
constexpr int kErrorBadKey = 1010;
constexpr int kErrorNoMoreItems = 259;
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorAccessDenied = 5;

// Matches at position 0 only and with exact case: "CCN1234" counts, "xCCN123" and "ccn123" do not.
bool Prefixed(const std::string& name)
{
    for (const char* prefix : kPrefixes)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

// Works depth first, since a key can only go once nothing is left below it. With the sub-keys
// "CCN1234" and "Other" below an unprefixed name, "CCN1234" goes, "Other" stays and the answer is
// 259. A missing key answers 2, a refused delete 5.
int DeleteKeysWithPrefix(RegistryStore& store, const std::string& parent, const std::string& name)
{
    if (name.empty()) return kErrorBadKey;
    const std::string key = parent + "\\" + name;
    if (!store.KeyExists(key)) return kErrorFileNotFound;
    for (const std::string& sub : store.SubKeys(key)) {
        if (!Prefixed(sub)) continue;
        // The first sub-key that cannot be removed stops the walk, and its code goes up to the
        // caller. 259 cannot come from here, because sub has a matching prefix.
        if (const int result = DeleteKeysWithPrefix(store, key, sub); result != 0) return result;
    }
    if (!Prefixed(name)) return kErrorNoMoreItems;
    if (!store.KeyExists(key)) return 0;  // a key without values went with its last sub-key
    return store.DeleteKey(parent, name) ? 0 : kErrorAccessDenied;  // a key with sub-keys left stays
}

const char* CIInstallerApp::ChooseLanguagePackage(const std::string& localeName)
{
    return IsChineseLocale(localeName) ? kChinesePackage : kEnglishPackage;  // as the desktop chooses
}

// InitInstance calls this before the install script is loaded, so it can rely only on what the
// model holds from its construction.
void CIInstallerApp::CleanUserSettings()
{
    RegistryStore user(model_.product.macros.UserFile());
    if (!user.KeyExists(kUserKey)) return;
    // The result is dropped: kDesktopKey has neither prefix, so 259 is the normal answer even when
    // sub-keys were removed.
    DeleteKeysWithPrefix(user, kUserKey, kDesktopKey);
}

void CIInstallerApp::LoadModel(const std::string& programFolder)
{
    // Override cursors form a stack, so each set needs one restore. The catch block restores it
    // before the exception goes on to InitInstance, whose error box would otherwise show the wait
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        model_.Load(programFolder);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

std::vector<std::string> CIInstallerApp::FinishUnfinishedSetup(QWidget* owner)
{
    PathMacros& macros = model_.product.macros;
    const std::string journal = macros.JournalPath();
    Resolution resolution;
    // Writes into the local resolution by reference, so both branches below must have finished the
    // call before the runs and problems are read.
    const auto resolve = [&] { resolution = StartSetup(model_); };
    // Without a dead run's journal there is little to do (a writer's leftovers), and nothing to show.
    if (LeftUnfinished(journal))
        RunWhileWaiting(owner, InstallerQText("UnfinishedSetup"), resolve);
    else
        resolve();
    RegistryStore user(model_.product.macros.UserFile());
    const std::vector<std::string> lines = LinesToTell(resolution.runs, user);
    // The lines go back to the caller in either case; problems only add a warning box before that.
    if (resolution.problems.empty()) return lines;
    std::string text = InstallerText("UnfinishedSetupProblems") + "\n";
    for (const std::string& problem : resolution.problems) text += "\n" + problem;
    AskBox(owner, QMessageBox::Warning, InstallerQText("AppTitle"), QString::fromStdString(text), QMessageBox::Ok);
    return lines;
}

bool CIInstallerApp::InitInstance(const std::string& programFolder, const std::string& localeName)
{
    const char* package = ChooseLanguagePackage(localeName);
    if (ResourceLoader::GetInstance().Load(programFolder + "/" + package) < 0) {
        // Comparing the pointers is enough here, because ChooseLanguagePackage returns one of
        // these two constants itself. A version that returned a copy of the name would need a text
        // comparison.
        const char* missing = package == kChinesePackage ? kChinesePackageMissing : kEnglishPackageMissing;
        QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromUtf8(missing), QMessageBox::Ok);
        box.exec();
        return false;
    }
    // This object stays in scope to the end of the function, so it spans the clean-up, the
    // recovery and the whole wizard.
    const RunningSetup running(lockPaths_);
    if (running.Busy()) {
        AskBox(nullptr, QMessageBox::Information, InstallerQText("AppTitle"), InstallerQText("AlreadyRunning"),
               QMessageBox::Ok);
        running.BringRunningOneToFront();
        return false;
    }
    if (!running.Failure().empty()) {
        AskBox(nullptr, QMessageBox::Warning, InstallerQText("AppTitle"), QString::fromStdString(running.Failure()),
               QMessageBox::Ok);
        return false;
    }
    try {
        CleanUserSettings();
        LoadModel(programFolder);
        const std::vector<std::string> deadRuns = FinishUnfinishedSetup(nullptr);
        CMainFrame frame;
        if (!model_.product.userInterface.backgroundPicture.empty()) frame.View()->LoadBackground();
        frame.show();
        // The frame is the sheet's parent and must be declared first: locals are destroyed in
        // reverse order, so the sheet is gone before its parent would delete it as a child.
        CInstPropertySheet sheet(model_, &frame);
        // Has to be set before exec, because the welcome page reads the lines when it is
        // initialised.
        sheet.State().deadRuns = deadRuns;
        sheet.exec();
        frame.hide();
    } catch (const InstErr::InstallException& e) {
        AskBox(nullptr, QMessageBox::Critical, InstallerQText("AppTitle"), QString::fromStdString(e.what()),
               QMessageBox::Ok);
    }
    // The desktop learns of the new launchers and the ipcccall handler.
    if (::access("/usr/bin/update-desktop-database", X_OK) == 0) {
        // This also runs after a cancelled or failed setup, and is skipped where the tool is not
        // installed. The first list element is the program's own name, the second the folder to
        // scan.
        platform::spawn("/usr/bin/update-desktop-database",
                        {"update-desktop-database", model_.product.macros.Folders().programs},
                        platform::environment_with({}));
    }
    return false;
}
