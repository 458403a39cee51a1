#include "desktop/browsers_dialogs/chromeBrowser/ChromeManager.h"

#include "desktop/browsers_dialogs/chromeBrowser/ChromeBrowserView.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDialog.h"
#include "desktop/browsers_dialogs/chromeBrowser/PageDownloads.h"
#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QWebEngineProfile>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kCookieFolder = "Cookie";
// The pages' language is the desktop's: its language package names it. The program's own language
// stands in while no package is loaded.
constexpr const char* kLanguageSection = "ChromeApp";
constexpr const char* kLanguageKey = "PAGE_LANGUAGE";
constexpr const char* kBuiltInLanguage = "en-US";
constexpr const char* kFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
// Pages reach their sites directly, as on the agents' own network.
constexpr const char* kSwitches = "--no-proxy-server --lang=";
// The engine refuses its sandbox to root and ends the process; as root it runs without one.
constexpr const char* kNoSandbox = "--no-sandbox";
constexpr const char* kHelperVariable = "QTWEBENGINEPROCESS_PATH";
constexpr const char* kHelperName = "QtWebEngineProcess";
constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";

struct Engine {
    QWebEngineProfile* profile = nullptr;
    std::vector<ChromeBrowserView*> views;
    QString wanted_store;  // the data folder once the program wants the engine
    bool failed = false;
    std::function<void(const std::string&)> reporter;
};

Engine& engine()
{
    static Engine e;
    return e;
}

// A language tag (letters, digits, hyphens) goes on the engine's command line; anything else does not.
QByteArray page_language()
{
    const QByteArray named = QByteArray::fromStdString(GetDesktopString(kLanguageSection, kLanguageKey));
    const bool tag = !named.isEmpty() && std::all_of(named.begin(), named.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    return tag ? named : QByteArray(kBuiltInLanguage);
}

void add_switches(const QByteArray& language)
{
    QByteArray flags = qgetenv(kFlagsVariable);
    if (flags.contains(kSwitches)) return;
    QByteArray wanted = kSwitches + language;
    if (::geteuid() == 0) {
        wanted += QByteArray(" ") + kNoSandbox;
        WriteGuiLog("page engine started without its sandbox: the desktop runs as root");
    }
    qputenv(kFlagsVariable, (flags.isEmpty() ? QByteArray() : flags + " ") + wanted);
}

// The engine ends the process when its helper program is missing; it looks where this does.
bool helper_present()
{
    const QString named = qEnvironmentVariable(kHelperVariable);
    if (!named.isEmpty()) return QFileInfo(named).isExecutable();
    for (const QString& dir : {QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath), QCoreApplication::applicationDirPath()})
        if (QFileInfo(QDir(dir).filePath(kHelperName)).isExecutable()) return true;
    return false;
}

// A named profile is set up (its preferences written) in the home's data folder, where the engine's
// defaults go, before its paths can be set: while it is made, that folder is the store.
QWebEngineProfile* make_profile(const QString& store)
{
    const bool had_data_home = qEnvironmentVariableIsSet(kDataHomeVariable);
    const QByteArray data_home = qgetenv(kDataHomeVariable);
    qputenv(kDataHomeVariable, QFile::encodeName(store));
    auto* profile = new QWebEngineProfile(kCookieFolder);
    if (had_data_home) qputenv(kDataHomeVariable, data_home);
    else qunsetenv(kDataHomeVariable);
    profile->setPersistentStoragePath(store);
    profile->setCachePath(store);
    return profile;
}

void report_failure(const std::string& why)
{
    engine().failed = true;
    WriteGuiLog("page engine cannot start: " + why);
    const QString text = QString::fromStdString(GetDesktopString("ChromeApp", "ENGINEFAILED"));
    if (engine().reporter) engine().reporter(text.arg(QString::fromStdString(why)).toStdString());
}

}  // namespace

int ChromeManager::Start(const QString& data_dir)
{
    if (Started()) return kRunning;
    if (engine().failed) return kCannotStart;
    if (!helper_present()) {
        report_failure(std::string("no ") + kHelperName);
        return kCannotStart;
    }
    const QByteArray language = page_language();
    add_switches(language);
    const QString store = QDir(data_dir).filePath(kCookieFolder);
    QDir().mkpath(store);
    // A named profile keeps its cookies and cache on disk.
    QWebEngineProfile* profile = make_profile(store);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpAcceptLanguage(QString::fromLatin1(language));
    new PageDownloads(profile, data_dir);
    profile->installUrlSchemeHandler(kDialogScheme, new PageDialogScheme(profile));
    engine().profile = profile;
    WriteGuiLog("page engine started, store " + store.toStdString() + ", language " + language.toStdString());
    for (ChromeBrowserView* view : std::vector<ChromeBrowserView*>(engine().views)) view->CreateBrowser();
    return 0;
}

int ChromeManager::Stop()
{
    if (!Started()) return 0;
    for (ChromeBrowserView* view : std::vector<ChromeBrowserView*>(engine().views)) view->CloseBrowser();
    delete engine().profile;  // after its pages, which it must outlive
    engine().profile = nullptr;
    WriteGuiLog("page engine stopped");
    return 0;
}

void ChromeManager::StartWithFirstPage(const QString& data_dir)
{
    engine().wanted_store = data_dir;
}

void ChromeManager::StartIfWanted()
{
    if (!Started() && !engine().wanted_store.isEmpty()) Start(engine().wanted_store);
}

bool ChromeManager::Started()
{
    return engine().profile != nullptr;
}

QWebEngineProfile* ChromeManager::Profile()
{
    return engine().profile;
}

int ChromeManager::LiveBrowsers()
{
    return static_cast<int>(std::count_if(engine().views.begin(), engine().views.end(),
                                          [](ChromeBrowserView* v) { return v->HasBrowser(); }));
}

void ChromeManager::SetReporter(std::function<void(const std::string&)> reporter)
{
    engine().reporter = std::move(reporter);
}

void ChromeManager::Register(ChromeBrowserView* view)
{
    engine().views.push_back(view);
}

void ChromeManager::Unregister(ChromeBrowserView* view)
{
    auto& v = engine().views;
    v.erase(std::remove(v.begin(), v.end(), view), v.end());
}
