#pragma once
// The page engine of the process: its profile (cookies kept in the data folder), its language and its
// switches. Views ask for their page only while it runs; stopping closes every live page first.

#include <QString>

class ChromeBrowserView;
class QWebEngineProfile;

class ChromeManager {
public:
    // 0 when the engine now runs; -1 when it already did.
    static int Start(const QString& data_dir);
    static int Stop();
    // The program starts the engine with its first page, so that a run that shows none (a second
    // instance, a failed start) never brings it up.
    static void StartWithFirstPage(const QString& data_dir);
    static void StartIfWanted();
    static bool Started();
    static QWebEngineProfile* Profile();
    static int LiveBrowsers();

    // Views register themselves so that a start gives them their page and a stop takes it.
    static void Register(ChromeBrowserView* view);
    static void Unregister(ChromeBrowserView* view);
};
