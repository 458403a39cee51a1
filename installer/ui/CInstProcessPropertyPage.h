#pragma once
// The progress page: it runs the install on a worker thread and is the install's IProcessNotify. The
// worker's reports reach the page as queued calls; a question (an error box) waits for the answer;
// Cancel only sets a flag the install polls between items.

#include "installer/model/IProcessNotify.h"

#include <QWizardPage>

#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class CDlgWaitting;
struct InstallerState;

class CInstProcessPropertyPage : public QWizardPage, public IProcessNotify {
public:
    explicit CInstProcessPropertyPage(InstallerState& state);
    ~CInstProcessPropertyPage() override;

    void initializePage() override;  // starts the install once
    bool isComplete() const override { return done_; }

    // IProcessNotify, called on the worker thread.
    void BeginProgress(int total) override;
    void EndInstall(bool success) override;
    void StepProgress(int count) override;
    int ReportError(const std::string& text, bool fatal) override;
    void SetStatusText(const std::string& text) override;
    void SetDescriptionText(const std::string& text) override;
    void BeginFinishing() override;
    bool IsCancelled() override { return cancelled_; }

    void RequestCancel() { cancelled_ = true; }
    bool Running() const { return started_ && !done_; }
    bool Finishing() const { return finishing_; }
    QString PercentText() const;
    static QString PercentText(int done, int total);
    CDlgWaitting* WaitingDialog() const { return waiting_; }

private:
    void OnStartInstall();
    void OnInstallDone();
    void ShowWaiting(const char* key);
    void HideWaiting();

    InstallerState& state_;
    QProgressBar* bar_;
    QLabel* item_;
    QLabel* description_;
    QLabel* percent_;
    CDlgWaitting* waiting_ = nullptr;
    std::thread worker_;
    std::atomic<bool> cancelled_{false};
    bool started_ = false;
    bool done_ = false;
    bool finishing_ = false;
    int total_ = 0;
    int steps_ = 0;
};
