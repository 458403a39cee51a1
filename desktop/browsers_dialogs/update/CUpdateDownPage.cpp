/*
 * Wizard page that downloads an update package and its signature, shows the progress and hands
 * both to the updater. A worker thread does the downloading; its progress and its result come back
 * to the page's own thread, where widgets are touched. Each start gets a new download id and
 * attempt number, so late reports of a former one can be told apart. A watchdog fails an attempt
 * that does not connect in time. Success ends the wizard, a failed download offers a retry, and a
 * failed apply leaves only Finish.
 */
#include "desktop/browsers_dialogs/update/CUpdateDownPage.h"

#include "desktop/browsers_dialogs/CCheckUpdate.h"
#include "desktop/browsers_dialogs/update/CUpdatePropertySheet.h"
#include "desktop/browsers_dialogs/update/package_signature.h"
#include "desktop/browsers_dialogs/update/update_apply.h"
#include "desktop/browsers_dialogs/update/update_names.h"
#include "desktop/foundation/NetFunctions.h"
#include "desktop/foundation/SkinResources.h"
#include "platform/files.h"

#include <sys/stat.h>
#include <cstdlib>
#include <unistd.h>

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kSection = "CUpdateDownPage";
constexpr uint32_t kProgressMessage = 2068;

QString text(const char* key) { return update_texts::Text(kSection, key); }

// "<word>: <value>" with the colon of the package's language.
QString labelled(const char* key, const QString& value)
{
    return " " + text(key) + update_texts::Text("PUBLIC", "COLON") + value;
}

// The signature file as downloaded; empty when it is missing or longer than a signature.
std::string read_signature(const std::string& path)
{
    struct stat st {};
    std::string bytes;
    // The size is checked before the read, so an oversized file is not loaded into memory.
    if (::stat(path.c_str(), &st) != 0 || st.st_size > static_cast<off_t>(package_signature::kSignatureBytes) ||
        platform::read_file(path, bytes) != 0)
        return {};
    return bytes;
}

}  // namespace

CUpdateDownPage::CUpdateDownPage(settings s, QWidget* parent)
    : QWizardPage(parent), settings_(std::move(s)), picture_(new QLabel(this)), content_(new QLabel(this)),
      received_(new QLabel(this)), percent_(new QLabel(this)), speed_(new QLabel(this)), bar_(new QProgressBar(this))
{
    picture_->setObjectName("801");
    content_->setObjectName("1009");
    received_->setObjectName("471");
    percent_->setObjectName("472");
    speed_->setObjectName("473");
    bar_->setObjectName("464");
    content_->setWordWrap(true);
    bar_->setRange(0, kProgressRange);
    bar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(content_);
    layout->addStretch(1);
    layout->addWidget(received_);
    layout->addWidget(bar_);
    layout->addWidget(percent_);
    layout->addWidget(speed_);
    setFinalPage(true);
    setTitle(text("UPDATE_DOWN"));
    received_->setText(text("STRING_LOADDOWNING"));

    downloader_.SetNotify(&notifier_, kProgressMessage);
    connect(&notifier_, &tambra::DownloadNotifier::notified, this, [this](quint32, quint32 wparam, qint64 lparam) {
        // The signature's download and an earlier attempt's report under other ids.
        if ((wparam >> 16) == downloadId_) when_free([this, wparam, lparam] { OnProgress(wparam & 0xFFFF, lparam); });
    });
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, [this] { on_watchdog(); });
}

// The worker uses this page's members, and destroying a std::thread that is still joinable ends
// the program, so it is joined first.
CUpdateDownPage::~CUpdateDownPage() { StopDownload(); }

void CUpdateDownPage::initializePage()
{
    const QImage image = GetSkinImage("UpdateBg");
    picture_->setVisible(!image.isNull());
    if (!image.isNull()) picture_->setPixmap(QPixmap::fromImage(image));
    finishEnabled_ = false;
    // QWizard asks for the page's completeness again only on this signal.
    emit completeChanged();
    QWizard* sheet = wizard();
    sheet->setButtonText(QWizard::FinishButton, update_texts::Text("PUBLIC", "ID_WIZFINISH"));
    sheet->setButtonText(QWizard::CancelButton, update_texts::Text("PUBLIC", "IDCANCEL"));  // no longer a "No"
    sheet->button(QWizard::CancelButton)->setEnabled(true);
    content_->setText(text("STATIC_RENEW_CONTENT"));

    // The folder is made once and kept when the page is entered again. An empty one makes the
    // attempt fail in start_worker.
    if (workFolder_.empty()) workFolder_ = update_apply::InitUpdateTempDir();
    downloadPath = workFolder_ + "/" + packageName;
    start_worker();
}

void CUpdateDownPage::cleanupPage() { StopDownload(); }

void CUpdateDownPage::start_worker()
{
    StopDownload();
    // Cleared only after StopDownload, which sets the flag and joins the old worker; a flag left
    // at 1 would ask the new download to stop too.
    downloader_.cancelRequested = 0;
    connecting = 1;
    // Reports carry 16 bits of id, so the counter is cut to them; 65536 would become 0, which is
    // skipped.
    do downloadId_ = static_cast<uint16_t>(tambra::CDownloadFile::NewDownloadId());
    while (downloadId_ == 0);
    // The worker gets copies of these values, so it does not read page members that this thread
    // may change meanwhile.
    const uint16_t id = downloadId_;
    const std::string address = settings_.host.empty() ? std::string() : ConvertHostName2IP(settings_.host);
    const std::string url = update_names::PackageUrl(settings_.https, address, CCheckUpdate::kPort, packageName);
    const std::string path = downloadPath;
    const int attempt = ++attempt_;
    downloader_.SetSchemes(settings_.https ? "https" : "http");
    // A name the update server had no business sending is never asked for: the attempt fails.
    const bool named = update_names::IsPackageName(packageName) && !workFolder_.empty();
    worker_ = std::thread([this, id, url, path, attempt, named] {
        // Starting from failed lets a refused name take the ordinary failure path without any
        // request being made.
        int result = tambra::CDownloadFile::kFailed;
        if (named) {
            downloader_.downloadId = id;
            result = downloader_.Download(url.c_str(), path.c_str());
            if (result == tambra::CDownloadFile::kDone) {
                // The signature's own download reports under another id, which the page passes over.
                downloader_.downloadId = static_cast<uint16_t>(id == 1 ? 2 : id - 1);
                result = downloader_.Download((url + package_signature::kSuffix).c_str(),
                                              (path + package_signature::kSuffix).c_str());
            }
        }
        // A stopped worker stays silent; whoever stopped it decides what follows, as on_watchdog
        // does.
        if (result == tambra::CDownloadFile::kStopped) return;
        const bool done = result == tambra::CDownloadFile::kDone;
        // Queued to the page's thread, because the worker must not touch widgets and StopDownload
        // could not join it from within itself.
        QMetaObject::invokeMethod(
            this, [this, done, attempt] { when_free([this, done, attempt] { on_result(attempt, done); }); },
            Qt::QueuedConnection);
    });
    watchdog_.start(static_cast<int>(settings_.watchdog.count()));
}

void CUpdateDownPage::StopDownload()
{
    // Nothing to do before the first start or after a join, so repeated calls do no harm.
    // Otherwise the call blocks until the worker has noticed the flag and ended.
    if (!worker_.joinable()) return;
    downloader_.cancelRequested = 1;
    worker_.join();
}

// Acts on the first answer of the current attempt. An answer queued before a retry carries a lower
// number and is dropped.
void CUpdateDownPage::on_result(int attempt, bool done)
{
    // One answer per attempt: the worker's and the watchdog's may both be under way.
    if (attempt != attempt_ || answered_ == attempt) return;
    answered_ = attempt;
    done ? OnDownloadDone() : OnDownloadFailed();
}

void CUpdateDownPage::on_watchdog()
{
    // Once kConnected has arrived the attempt is no longer the watchdog's to end.
    if (connecting != 1) return;
    StopDownload();
    const int attempt = attempt_;
    // The stopped worker reports nothing, so the failure is posted here. Being queued, it comes
    // after a result the worker had already posted, and that result then wins.
    QMetaObject::invokeMethod(
        this, [this, attempt] { when_free([this, attempt] { on_result(attempt, false); }); }, Qt::QueuedConnection);
}

void CUpdateDownPage::OnProgress(uint32_t code, int64_t lparam)
{
    switch (code) {
    case 1: case 2: case 3:
        connecting = 1;
        break;
    case kConnected:
        connecting = 0;
        // The watchdog covers only the time until the connection, so a long transfer is not cut
        // off.
        watchdog_.stop();
        break;
    case kTotal:
        totalBytes = static_cast<int32_t>(lparam);
        bar_->setRange(0, kProgressRange);
        break;
    case kResumed:
        startOffset = static_cast<int32_t>(lparam);
        break;
    case kReceived: {
        // A resumed download counts from its offset. With 2048000 bytes in total, 1024000 resumed
        // and 512000 received, this is 1536000: "1500 KB / 2000 KB" and 75%.
        const double received = static_cast<double>(startOffset) + static_cast<double>(lparam);
        // Guards the division while the total is still unknown.
        const double percent = totalBytes == 0 ? 0.0 : received * 100 / totalBytes;
        received_->setText(labelled("STRING_LOADDOWNING", QString::asprintf("%d KB / %d KB", static_cast<int>(received / 1024),
                                                                              totalBytes / 1024)));
        percent_->setText(labelled("STATIC_SPEED", QString::asprintf("%.0f%%", percent)));
        // The bar counts hundredths of a percent, so 75% sets it to 7500.
        bar_->setValue(std::atoi(QString::asprintf("%0.2f", percent * 100).toLatin1().constData()));
        break;
    }
    case kSpeed:
        speed_->setText(labelled("STATIC_KBSEC", QString::number(lparam) + " " + text("STRING_KB_PER_SECOND")));
        break;
    case kComplete:
        received_->setText(text("STRING_READY_UPGRADE"));
        wizard()->button(QWizard::CancelButton)->setEnabled(false);
        break;
    default:
        break;
    }
}

void CUpdateDownPage::OnDownloadDone()
{
    StopDownload();  // the worker has ended: this joins it
    update_apply::request r;
    r.packagePath = downloadPath;
    // A missing, unreadable or overlong signature reaches Apply as an empty text.
    r.signature = read_signature(downloadPath + package_signature::kSuffix);
    r.publicKey = settings_.publicKey;
    r.workFolder = workFolder_;
    r.programFolder = settings_.programFolder;
    r.resetRegistry = resetRegistry != 0;
    // The updater request carries this process's own id.
    r.desktop = ::getpid();
    const update_apply::outcome o = update_apply::Apply(r);
    if (o.failure.empty()) {
        end_wizard(CUpdatePropertySheet::kUpdateStarted);
        return;
    }
    // The desktop goes on whatever failed, the updater's start included; the page says so too.
    const QString failure = text(o.failure.c_str());
    content_->clear();  // "downloading, please wait" no longer holds
    received_->setText(failure);
    tell_(failure);
    finish_enabled();
}

void CUpdateDownPage::OnDownloadFailed()
{
    // A yes begins a new attempt with its own id and watchdog; a no closes the wizard with the
    // declined result.
    if (ask_(text("STRING_RENEW_ERROR"), text("STRING_ERROR_INFO"), QMessageBox::Critical)) {
        start_worker();
        return;
    }
    end_wizard(CUpdatePropertySheet::kDownloadDeclined);
}

void CUpdateDownPage::end_wizard(int result)
{
    // In a wizard of another class the cast gives null and nothing happens.
    if (auto* sheet = qobject_cast<CUpdatePropertySheet*>(wizard())) sheet->OnTip(result);
}

void CUpdateDownPage::finish_enabled()
{
    // Cancel goes off as Finish comes on, so the page has one way out after the failure.
    wizard()->button(QWizard::CancelButton)->setEnabled(false);
    finishEnabled_ = true;
    emit completeChanged();
}

// Runs f at once, or keeps it while the page is held. Progress and results both pass through here,
// so they keep their order of arrival.
void CUpdateDownPage::when_free(std::function<void()> f)
{
    if (held_) deferred_.push_back(std::move(f));
    else f();
}

void CUpdateDownPage::Release()
{
    // Cleared first, so work that the waiting calls set off runs directly and is not stored again.
    held_ = false;
    std::vector<std::function<void()>> waiting;
    // The list is emptied before the calls run, as one that holds the page again could add to
    // deferred_ during the loop.
    waiting.swap(deferred_);
    for (auto& f : waiting) f();
}
