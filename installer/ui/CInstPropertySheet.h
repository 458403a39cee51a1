#pragma once
// The setup wizard: welcome, licence, target folder, program-menu folder, progress and finish. It
// gathers {TargetDir} and {Folder} into the path macros; the progress page runs the install.

#include "installer/model/InstallModel.h"

#include <QWizard>
#include <QWizardPage>

#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class CInstProcessPropertyPage;

namespace UIExt {
class CReadOnlyEdit;
}

// What the pages share: the model, what the start-up did with dead setups (a line for each product),
// and the install's result.
struct InstallerState {
    iInstallStruct::Model& model;
    std::vector<std::string> deadRuns;
    bool installResult = false;
};

class CDDClientPropertyPage : public QWizardPage {
public:
    explicit CDDClientPropertyPage(InstallerState& state);
    void initializePage() override;

private:
    QLabel* picture_;
    QLabel* text_;
    QLabel* deadRuns_;
    QPushButton* readme_;
    InstallerState& state_;
};

class CInstLicensePropertyPage : public QWizardPage {
public:
    explicit CInstLicensePropertyPage(InstallerState& state);
    bool isComplete() const override;  // only once "agree" is chosen
    int Choice() const;                // -1 none, 0 agree, 1 disagree

private:
    UIExt::CReadOnlyEdit* licence_;
    QButtonGroup* choice_;
};

class CInstDirPropertyPage : public QWizardPage {
public:
    explicit CInstDirPropertyPage(InstallerState& state);
    void initializePage() override;
    bool validatePage() override;  // the folder rule; refused folders keep the page
    QLineEdit* PathEdit() const { return path_; }
    // Accepted: not a drive root, and existing or creatable (what the check creates is removed again).
    static bool FolderUsable(const std::string& path);

private:
    void BrowseFolder();
    QLineEdit* path_;
    InstallerState& state_;
};

class CInstFolderPropertyPage : public QWizardPage {
public:
    explicit CInstFolderPropertyPage(InstallerState& state);
    void initializePage() override;
    bool validatePage() override;
    void ListProgramFolders();

private:
    QLineEdit* name_;
    QListWidget* folders_;
    InstallerState& state_;
};

class CInstFinishPropertyPage : public QWizardPage {
public:
    explicit CInstFinishPropertyPage(InstallerState& state);
    void initializePage() override;

private:
    QLabel* result_;
    QPushButton* readme_;
    InstallerState& state_;
};

class CInstPropertySheet : public QWizard {
public:
    enum Page { kWelcome, kLicence, kDir, kFolder, kProgress, kFinish };

    CInstPropertySheet(iInstallStruct::Model& model, QWidget* parent);
    ~CInstPropertySheet() override;
    InstallerState& State() { return state_; }
    CInstProcessPropertyPage* ProgressPage() const { return progress_; }
    void reject() override;  // Cancel and Escape ask first; during the install they only ask to stop

protected:
    void closeEvent(QCloseEvent* event) override;  // the title bar's close box does nothing

private:
    InstallerState state_;
    CInstProcessPropertyPage* progress_;
};

void ShowReadmeDialog(QWidget* owner, const std::string& readme);
