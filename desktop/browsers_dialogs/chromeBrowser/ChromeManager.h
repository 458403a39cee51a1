#pragma once
// The page engine of the process: its profile (cookies kept in the data folder), its language (the
// desktop's, named by the language package) and its switches. Views ask for their page only while it
// runs; stopping closes every live page first.

#include <QString>

#include <functional>
#include <string>

class ChromeBrowserView;
class QWebEngineProfile;

class ChromeManager {
public:
    static constexpr int kRunning = -1, kCannotStart = -2;
    // 0 when the engine now runs; kRunning when it already did; kCannotStart when it cannot run here,
    // which is reported once: the desktop then works on without pages.
    static int Start(const QString& data_dir);
    static int Stop();
    // The program starts the engine with its first page, so that a run that shows none (a second
    // instance, a failed start) never brings it up.
    static void StartWithFirstPage(const QString& data_dir);
    static void StartIfWanted();
    static bool Started();
    static QWebEngineProfile* Profile();
    static int LiveBrowsers();
    // Where the agent is told that the pages cannot show.
    static void SetReporter(std::function<void(const std::string&)> reporter);

    // Views register themselves so that a start gives them their page and a stop takes it.
    static void Register(ChromeBrowserView* view);
    static void Unregister(ChromeBrowserView* view);
};
