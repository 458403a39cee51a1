#pragma once
// The setup program's start-up: the language package, the setup lock (one setup program at a time),
// the desktop's stale per-user settings, the install script, what dead setups of every product left
// finished, the background frame and the wizard, in that order, then the end.

#include "installer/model/InstallModel.h"

#include <string>
#include <vector>

class QWidget;

class CIInstallerApp {
public:
    // lockPaths: the setup locks of these folders (SetupLock::PathsFor).
    CIInstallerApp(SystemFolders folders, std::vector<std::string> lockPaths)
        : model_(std::move(folders)), lockPaths_(std::move(lockPaths))
    {
    }

    // Runs the whole setup from the program's folder; always false (nothing goes on afterwards).
    bool InitInstance(const std::string& programFolder, const std::string& localeName);
    void CleanUserSettings();
    void LoadModel(const std::string& programFolder);
    // Rolls back what a dead installer left, or finishes what a dead uninstaller began, of every product,
    // under a waiting box; what could not be done for the script's product is shown. After it the machine
    // is as before the dead run (or without the product), so a wizard that is cancelled leaves it so.
    // Answers a line for each product whose dead run was met, which the welcome page then says.
    std::vector<std::string> FinishUnfinishedSetup(QWidget* owner);
    iInstallStruct::Model& Model() { return model_; }

    // "installer_cn.zip" or "installer_en.zip" for the locale name the user asked for (UserLocaleName).
    static const char* ChooseLanguagePackage(const std::string& localeName);

private:
    iInstallStruct::Model model_;
    std::vector<std::string> lockPaths_;
};

// Removes the sub-keys of parent\name whose names start with "CCN123" or "TAMBRA123" (and the key itself
// when it has such a name and nothing else is left below it). 0 when that key went, else 259 or 1010.
int DeleteKeysWithPrefix(RegistryStore& store, const std::string& parent, const std::string& name);
