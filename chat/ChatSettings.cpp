/*
 * Reads the chat settings and the data folder from environment variables, with built-in fallbacks.
 * Nothing is cached, so each call sees the current environment.
 */
#include "chat/ChatSettings.h"

#include <cstdlib>

namespace parlone {
namespace {

constexpr const char* kDefaultSignInBase = "http://127.0.0.1:6001";
constexpr const char* kDefaultAppId = "1400000001";
constexpr const char* kDefaultAccountType = "8001";

std::string Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value && *value ? value : fallback;
}

}  // namespace

ChatSettings LoadChatSettings()
{
    ChatSettings settings;
    settings.signInBase = Setting("ORVANTEL_CHAT_SIGNIN_BASE", kDefaultSignInBase);
    settings.appIdText = Setting("ORVANTEL_CHAT_APP_ID", kDefaultAppId);
    // Parsing stops at the first non-digit: "12x" gives 12 and "abc" gives 0, while appIdText
    // keeps the full text.
    settings.appId = static_cast<uint32_t>(std::strtoul(settings.appIdText.c_str(), nullptr, 10));
    settings.accountType = Setting("ORVANTEL_CHAT_ACCOUNT_TYPE", kDefaultAccountType);
    return settings;
}

std::string GetAppDataFolder()
{
    std::string documents = Setting("ORVANTEL_COMMON_DOCUMENTS", "");
    if (documents.empty())
        documents = Setting("XDG_DOCUMENTS_DIR", "");
    // Without HOME the base becomes /tmp/Documents.
    if (documents.empty())
        documents = Setting("HOME", "/tmp") + "/Documents";
    return documents + "/Orvantel";
}

}  // namespace parlone
