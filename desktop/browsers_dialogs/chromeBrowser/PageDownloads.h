#pragma once
// The pages' downloads. Each goes where the agent chooses in a save-as dialog, which proposes the
// page's file name (a name only, never a path) in the download folder of the data folder, under a
// name no file has yet. Progress, the end, a cancel and a failure are told to the main window in the
// texts of "ChromeApp".

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

class PageDownloads : public QObject {
    Q_OBJECT
public:
    // The path the agent chose for the proposed one; empty when the agent declined.
    using Chooser = std::function<QString(const QString& proposed)>;
    using Reporter = std::function<void(const std::string& text)>;
    static constexpr const char* kFolder = "Download";

    PageDownloads(QWebEngineProfile* profile, const QString& data_dir);

    static void SetChooser(Chooser chooser);  // tests; the save-as dialog otherwise
    static void SetReporter(Reporter reporter);

    // The last part of a page's file name; a name that is no file's ("", ".", "..") becomes a plain one.
    static QString SafeFileName(const QString& suggested);
    // folder/name, or with " (n)" before the extension when that file exists.
    static QString FreePath(const QString& folder, const QString& name);

private:
    void requested(QWebEngineDownloadRequest* download);
    void follow(QWebEngineDownloadRequest* download);

    QString folder_;
};
