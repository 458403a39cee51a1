/*
 * Takes over the downloads of a web engine profile: it proposes a free file name, lets the user
 * choose the target and reports progress and outcome. The engine's signal leads to requested,
 * which either cancels the download or sets its target, has follow connect to it and then accepts
 * it. Chooser and reporter are shared by the whole process and can replace the file dialog and
 * receive the texts.
 */
#include "desktop/browsers_dialogs/chromeBrowser/PageDownloads.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <memory>

namespace {

constexpr const char* kSection = "ChromeApp";
// Used when the suggested name leaves nothing usable.
constexpr const char* kPlainName = "download";

struct Hooks {
    PageDownloads::Chooser chooser;
    PageDownloads::Reporter reporter;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

// Returns an empty text when the user closes the dialog without choosing, which requested takes as
// a cancel.
QString save_as(const QString& proposed)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), proposed);
}

// A null more selects a text with one place, for the path; otherwise the second place is filled
// too.
void report(const char* key, const QString& path, const QString& more = QString())
{
    // Both at once, so that a "%2" in the path stays as it is.
    const QString format = QString::fromStdString(GetDesktopString(kSection, key));
    const QString shown = QDir::toNativeSeparators(path);
    const QString text = more.isNull() ? format.arg(shown) : format.arg(shown, more);
    WriteGuiLog(text.toStdString());
    if (hooks().reporter) hooks().reporter(text.toStdString());
}

}  // namespace

// The profile is the parent, so this object goes with it. The folder is only created at the first
// request.
PageDownloads::PageDownloads(QWebEngineProfile* profile, const QString& data_dir)
    : QObject(profile), folder_(QDir(data_dir).filePath(kFolder))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &PageDownloads::requested);
}

// An empty function brings the file dialog back.
void PageDownloads::SetChooser(Chooser chooser)
{
    hooks().chooser = std::move(chooser);
}

void PageDownloads::SetReporter(Reporter reporter)
{
    hooks().reporter = std::move(reporter);
}

// Keeps only the last part of a path with either kind of slash: "x\y/a.txt" gives "a.txt", while
// "x/" leaves nothing and gives "download".
QString PageDownloads::SafeFileName(const QString& suggested)
{
    QString name = suggested;
    name.replace('\\', '/');
    name = name.section('/', -1).trimmed();
    if (name.isEmpty() || name == "." || name == "..") return kPlainName;
    return name;
}

QString PageDownloads::FreePath(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    const QFileInfo info(name);
    const QString base = info.completeBaseName(), suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    QString path = dir.filePath(name);
    // The number goes before the last suffix: if "a.tar.gz" exists, "a.tar (1).gz" is tried, then
    // "a.tar (2).gz".
    for (int n = 1; QFileInfo::exists(path); ++n) path = dir.filePath(QString("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    return path;
}

// Called while the engine waits: a download not accepted here is dropped.
void PageDownloads::requested(QWebEngineDownloadRequest* download)
{
    QDir().mkpath(folder_);
    const QString proposed = FreePath(folder_, SafeFileName(download->suggestedFileName()));
    const QString chosen = hooks().chooser ? hooks().chooser(proposed) : save_as(proposed);
    if (chosen.isEmpty()) {
        // Nothing is connected to the download yet, so the cancel is reported once, by the line
        // below.
        download->cancel();
        return report("DOWNLOADCANCEL", proposed);
    }
    const QFileInfo target(chosen);
    // Folder and name have to be set before accept, and before follow, which reads them back for
    // its texts.
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    follow(download);
    download->accept();
}

void PageDownloads::follow(QWebEngineDownloadRequest* download)
{
    const QString path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    auto shown = std::make_shared<int>(-1);  // one text per whole percent
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [download, path, shown] {
        const qint64 total = download->totalBytes();
        // An unknown size comes as a total of 0 or less; leaving here also avoids dividing by
        // zero.
        if (total <= 0 || download->state() != QWebEngineDownloadRequest::DownloadInProgress) return;
        // Rounds down: 1999 of 4000 bytes shows 49. As the last shown value starts at -1, 0
        // percent is reported too.
        const int percent = static_cast<int>(download->receivedBytes() * 100 / total);
        if (percent == *shown) return;
        *shown = percent;
        report("DOWNLOADPERCENT", path, QString::number(percent));
    });
    // Covers the three ways a download ends; other states pass without a text.
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, [download, path](auto state) {
        switch (state) {
        case QWebEngineDownloadRequest::DownloadCompleted: return report("DOWNLOADCOMPLETE", path);
        case QWebEngineDownloadRequest::DownloadCancelled: return report("DOWNLOADCANCEL", path);
        case QWebEngineDownloadRequest::DownloadInterrupted:
            return report("DOWNLOADFAILED", path, download->interruptReasonString());
        default: return;
        }
    });
}
