#pragma once
// Whether the update server offers a newer version of the desktop. The server (its host a setting, port
// 8080, over HTTPS when the deployment says the server offers it) answers a form request with fields
// separated by "|", each "label:value": the newest version,
// whether updating is required, (unused), the package's file name, whether the update resets the
// settings. A newer version also fetches the release notes. Nothing is kept between calls; a check blocks
// its caller for both requests, and a cancel flag set by another thread ends a request early.

#include "desktop/browsers_dialogs/UpdateCheckResult.h"
#include "desktop/foundation/COVInternetSession.h"

#include <atomic>
#include <cstdint>
#include <string>

class CCheckUpdate {
public:
    static constexpr uint16_t kPort = 8080;
    static constexpr const char* kQueryPath = "Tambra_Update_Host/Update";
    static constexpr const char* kQueryBody = "r=update";
    static constexpr const char* kNotesPath = "Tambra_Update_Host/updateFiles/whatnew.txt";
    static constexpr const char* kAgent = "Kalvora";
    // Release notes this long or longer (platform bytes), or empty ones, give way to the built-in text.
    static constexpr size_t kNotesLimit = 1000;
    // HttpPost's results.
    static constexpr int32_t kPosted = 1;
    static constexpr int32_t kNoRequest = -1;
    static constexpr int32_t kInternetError = 255;

    using StatusCallback = tambra::COVInternetSession::StatusCallback;
    using Cancel = std::atomic<bool>;

    // The version a program file carries ("" for this program) under "ProductVersion" or "FileVersion",
    // commas turned into dots and blanks removed; empty for another key or a file without one.
    static std::string GetVersionString(const std::string& module, const std::string& key);

    // The check against the update server on host; an empty currentVersion stands for this program's.
    // Returns the status, also stored in result; kFailed and nothing written for a null result.
    static int32_t CheckNewVersion(const std::string& host, const std::string& currentVersion,
                                   UpdateCheckResult* result, StatusCallback statusCallback = nullptr,
                                   const Cancel* cancel = nullptr, bool https = false);

    // A form POST to http(s)://address:port/path. kPosted with the whole body in response when the server
    // answered 200; kNoRequest when no request could be made (no address); kInternetError when the
    // request failed, was cancelled, answered another status or ran past the HTTP helper's limit.
    // Response is untouched on failure.
    static int32_t HttpPost(const std::string& address, uint16_t port, const std::string& path,
                            const std::string& body, std::string& response, StatusCallback statusCallback = nullptr,
                            const Cancel* cancel = nullptr, bool https = false);

    // True when serverVersion is newer: more leading non-empty dotted parts, or with as many, the first
    // differing part larger (each part's leading digits as a number).
    static bool CompareVersion(const std::string& serverVersion, const std::string& currentVersion);

    // The release notes into notes (cut to the notes buffer); false, notes untouched, when the request
    // failed.
    static bool GetWhatsNew(const std::string& host, std::string& notes, const Cancel* cancel = nullptr,
                            bool https = false);
};
