#pragma once
// The update wizard's second page: downloads the package and its signature on a worker thread with
// progress, gives up on a server that is not reached within the watchdog's time (asking whether to
// try again), then hands the package to the updater (update_apply) and ends the wizard with
// kUpdateStarted. A worker is always asked to stop and joined, never left running.

#include "desktop/browsers_dialogs/update/update_texts.h"
#include "desktop/foundation/CDownloadFile.h"
#include "desktop/foundation/DownloadNotifier.h"

#include <QTimer>
#include <QWizardPage>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QProgressBar;

class CUpdateDownPage : public QWizardPage {
    Q_OBJECT
public:
    // Where the package comes from and what it is checked against.
    struct settings {
        std::string host;           // [Update] ServerHost
        bool https = false;         // [Update] Https
        std::string publicKey;      // [Update] PublicKey
        std::string programFolder;  // with its trailing "/"
        std::chrono::milliseconds watchdog{10000};
    };
    // Downloader progress codes (the low word of the notification).
    enum progress_code : uint32_t {
        kConnected = 4, kTotal = 16, kResumed = 32, kReceived = 48, kSpeed = 64, kComplete = 80
    };
    static constexpr int kProgressRange = 10000;

    explicit CUpdateDownPage(settings s, QWidget* parent = nullptr);
    ~CUpdateDownPage() override;

    void initializePage() override;  // starts the download
    void cleanupPage() override;     // stops it
    bool isComplete() const override { return finishEnabled_; }

    // Stops a running download and waits for its worker.
    void StopDownload();
    // While held, progress and the download's end wait; Release replays them in order.
    void Hold() { held_ = true; }
    void Release();

    void SetAsker(update_texts::asker a) { ask_ = std::move(a); }
    void SetTeller(update_texts::teller t) { tell_ = std::move(t); }

    // The download's progress report: the code (the notification's low word) and its number.
    void OnProgress(uint32_t code, int64_t lparam);
    void OnDownloadDone();
    void OnDownloadFailed();

    int mustUpdate = 0;
    int resetRegistry = 0;
    std::string packageName;
    int32_t totalBytes = 0;
    int32_t startOffset = 0;
    int connecting = 1;
    std::string downloadPath;

private:
    void start_worker();
    void on_watchdog();
    void on_result(int attempt, bool done);
    void finish_enabled();
    void end_wizard(int result);
    // Runs now, or after Release while held.
    void when_free(std::function<void()> f);

    const settings settings_;
    tambra::CDownloadFile downloader_;
    tambra::DownloadNotifier notifier_;
    uint16_t downloadId_ = 0;
    int attempt_ = 0;   // counts the workers started
    int answered_ = 0;  // the last attempt whose end was handled
    std::string workFolder_;
    std::thread worker_;
    QTimer watchdog_;
    bool finishEnabled_ = false;
    bool held_ = false;
    std::vector<std::function<void()>> deferred_;
    update_texts::asker ask_ = update_texts::Ask;
    update_texts::teller tell_ = update_texts::Tell;

    QLabel* picture_;
    QLabel* content_;
    QLabel* received_;
    QLabel* percent_;
    QLabel* speed_;
    QProgressBar* bar_;
};
