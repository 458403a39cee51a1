#pragma once
// What one update check found: its status, the release notes and the update package's file name
// (both kept within the sizes the update's pages take, counted in the platform's bytes), and whether
// the update resets the program's settings.

#include <cstddef>
#include <cstdint>
#include <string>

struct UpdateCheckResult {
    static constexpr int32_t kNewerOptional = 1;
    static constexpr int32_t kNotNewer = 2;
    static constexpr int32_t kNewerForced = 3;
    static constexpr int32_t kFailed = 255;
    // Buffer sizes of the update's pages, each with room for an end mark.
    static constexpr size_t kWhatsNewBytes = 1024;
    static constexpr size_t kPackageNameBytes = 260;

    int32_t status = kNotNewer;
    std::string whatsNew;     // only for a newer version
    std::string packageName;  // the package's file name on the update server
    uint8_t resetRegistry = 0;
};
