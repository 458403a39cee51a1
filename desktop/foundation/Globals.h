#pragma once
// The desktop's process-wide objects and values. Each lives until the process ends and is used on the
// user-interface thread (the web-chat session table guards itself). The application object, the
// crash-report writer (MiniDumper) and the update folder are made by the code that owns them.

#include "desktop/foundation/ConfigFile.h"
#include "desktop/foundation/SessionTable.h"
#include "service/foundation/Spliter.h"

#include <cstdint>
#include <string>
#include <vector>

extern int32_t g_StartFlags;                   // 1; passed to the agent-panel control at log-in
extern CConfigFile g_ConfigFile;               // the history file; the start-up sets its path
extern const std::string g_ProductName;        // "Orvantel" in every language: titles and boxes
extern std::string g_JumpPageUrl;              // [WebURL] JumpPageUrl, read with Config.ini
extern const char* const kDefaultJumpPageUrl;
extern std::string g_LogDir;                   // "<data>/log/YYYY-MM-DD/", fixed at start
extern std::vector<std::string> g_PageVars;    // "name|||value" per page variable
extern std::string g_PageToken;
extern std::string g_DialTarget;               // as the agent or the page entered it
extern std::string g_DialTargetNormalized;     // after the main window's normalisation
extern CSpliter g_Spliter;                     // built from four empty texts
extern tambra::SessionTable g_WebChatSessions;  // expiry 180000 ms, warning 60000 ms
extern int32_t g_MakeLog;                      // [Log] MakeLog
extern const std::string g_DefaultUnuseResetBtnAgents;  // missing-key default of UnuseResetBtnAgents

// The folder for this start's log lines: "<data>/log/YYYY-MM-DD/" of today's local date.
std::string MakeDayLogDir(const std::string& dataDir);
