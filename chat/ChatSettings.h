#pragma once
// The chat library's three deployment settings, read from the environment with their shipped values
// as defaults, and the data folder.

#include <cstdint>
#include <string>

namespace parlone {

struct ChatSettings {
    std::string signInBase;   // "http://host:port" (or https)
    uint32_t appId = 0;       // the IM application id as a number
    std::string appIdText;    // the same, 10 decimal digits
    std::string accountType;  // 4 decimal digits
};

ChatSettings LoadChatSettings();

// The common documents folder + "/Orvantel"; the IM SDK keeps its files there.
std::string GetAppDataFolder();

}  // namespace parlone
