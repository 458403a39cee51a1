#include "desktop/browsers_dialogs/update/update_apply.h"

#include "desktop/browsers_dialogs/update/CUpdatePack.h"
#include "desktop/browsers_dialogs/update/package_signature.h"
#include "desktop/foundation/IniFile.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "service/foundation/Logging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace update_apply {

namespace {

constexpr const char* kReadFailed = "STRING_READ_UPGRADEFILE_FAIL";
constexpr const char* kWriteFailed = "STRING_OPEN_UPGRADEFILE_FAIL";
constexpr const char* kUpgradeFailed = "STRING_UPGRADE_FAIL";
constexpr const char* kFilesFolder = "/files";
constexpr mode_t kUpdaterMode = 0755;

std::string cache_dir()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/.cache" : std::string();
}

bool set_reset_flag(const std::string& iniPath, bool reset)
{
    CIniFile ini;
    ini.SetPath(iniPath);
    return ini.ReadFile() && ini.SetValueI("Update", "regreset", reset ? 1 : 0) && ini.WriteFile();
}

}  // namespace

std::string InitUpdateTempDir()
{
    const std::string cache = cache_dir();
    if (cache.empty() || !platform::create_directories(cache + "/Orvantel", platform::kPrivateDirMode)) return {};
    std::string pattern = cache + "/Orvantel/update-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::string UpdateFolder(const std::string& workFolder) { return workFolder + kFilesFolder; }

outcome Apply(const request& r)
{
    // The package is read once: what is unpacked and run are the very bytes whose signature held, and
    // nothing of it is unpacked, let alone run, before that.
    std::string package;
    platform::read_file(r.packagePath, package);
    if (!package_signature::Verify(package, r.signature, r.publicKey)) {
        LOG_WARN << "update: the package " << r.packagePath << " is not signed by the update key";
        return {kUpgradeFailed};
    }
    CUpdatePack pack;
    if (!pack.Load(r.packagePath, package)) return {kReadFailed};
    const std::string folder = UpdateFolder(r.workFolder);
    std::string iniPath;
    if (::mkdir(folder.c_str(), platform::kPrivateDirMode) != 0 || !pack.WriteFiles(folder, iniPath) ||
        !set_reset_flag(iniPath, r.resetRegistry))
        return {kWriteFailed};

    // The updater comes from the checked package, never back from the update folder.
    const auto updater = pack.Files().find(kUpdaterName);
    if (updater == pack.Files().end()) return {kUpgradeFailed};
    const std::string target = r.programFolder + kUpdaterName;
    // The program folder's updater is replaced whole or not at all; an old one must not run the new package.
    if (!platform::replace_file(target, updater->second.content, kUpdaterMode) ||
        ::chmod(target.c_str(), kUpdaterMode) != 0) {
        LOG_WARN << "update: cannot put the updater into " << r.programFolder;
        return {kUpgradeFailed};
    }
    const pid_t pid = platform::spawn(
        target, {kUpdaterName, kUpdaterVerb, std::to_string(r.desktop), folder, r.programFolder},
        platform::environment_with({}));
    if (pid < 0) return {kUpdaterNotStarted};
    return {std::string(), pid};
}

}  // namespace update_apply
