/*
 * Fills the data folder from the program folder file by file, taking a Config.ini already in the
 * data folder as the sign that there is nothing left to copy. Filesystem errors go into error
 * codes that are then dropped, so a failed copy neither throws nor stops the copies after it.
 */
#include "desktop/shell/MigrateUserData.h"

#include "desktop/foundation/ConfigFile.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCookieFolder = "Cookie";
constexpr const char* kPlaySourceFolder = "AgentIDPlaySource";
constexpr const char* kConfigFile = "Config.ini";
// The history file is read by the name the desktop gives it: on Windows both spellings were one file.
const struct {
    const char* from;
    const char* to;
} kMigratedFiles[] = {{"Config.ini", "Config.ini"}, {"Tambra_Client.ini", kHistoryFileName}, {"resource.xml", "resource.xml"}};

void copy_keeping(const fs::path& from, const fs::path& to)
{
    std::error_code ignored;
    fs::copy_file(from, to, fs::copy_options::skip_existing, ignored);
}

}  // namespace

void CopyFolderRecursive(const std::string& source, const std::string& destination)
{
    std::error_code error;
    // increment() sets the error code afresh, so a failure inside the body does not end the loop;
    // a source that cannot be opened gives no passes.
    for (fs::directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path target = fs::path(destination) / entry->path().filename();
        if (entry->is_directory(error)) {
            fs::create_directories(target, error);
            CopyFolderRecursive(entry->path().string(), target.string());
        } else if (entry->is_regular_file(error)) {
            copy_keeping(entry->path(), target);
        }
    }
}

void MigrateUserData(const std::string& program_dir, const std::string& data_dir)
{
    const fs::path program(program_dir), data(data_dir);
    std::error_code error;
    fs::create_directories(data / kCookieFolder, error);
    if (!fs::exists(program / kConfigFile, error) || fs::exists(data / kConfigFile, error)) return;
    // CopyFolderRecursive does not create its top destination, and copy_file needs the target's
    // folder to exist.
    fs::create_directories(data / kPlaySourceFolder, error);
    for (const auto& file : kMigratedFiles) copy_keeping(program / file.from, data / file.to);
    CopyFolderRecursive((program / kPlaySourceFolder).string(), (data / kPlaySourceFolder).string());
}
