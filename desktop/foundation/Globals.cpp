#include "desktop/foundation/Globals.h"

#include <cstdio>
#include <ctime>

int32_t g_StartFlags = 1;
CConfigFile g_ConfigFile;
const std::string g_ProductName = "Orvantel";
// A host under a reserved name that never resolves: each site sets its own jump page.
const char* const kDefaultJumpPageUrl = "http://platform.orvantel.invalid/jump";
std::string g_JumpPageUrl = kDefaultJumpPageUrl;
std::string g_LogDir;
std::vector<std::string> g_PageVars;
std::string g_PageToken;
std::string g_DialTarget;
std::string g_DialTargetNormalized;
CSpliter g_Spliter("", "", "", "");
tambra::SessionTable g_WebChatSessions;
int32_t g_MakeLog = 1;
// No agent is exempt unless the site names one.
const std::string g_DefaultUnuseResetBtnAgents;

std::string MakeDayLogDir(const std::string& dataDir)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[64];
    std::snprintf(day, sizeof day, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return dataDir + "/log/" + day + "/";
}
