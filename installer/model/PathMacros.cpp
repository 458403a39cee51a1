#include "installer/model/PathMacros.h"

#include "installer/model/InstallTexts.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

constexpr int kUnixHost = 3;
constexpr const char* kIisKey = "system\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";

}  // namespace

SystemFolders SystemFolders::FromEnvironment(bool systemWide)
{
    SystemFolders f;
    const std::string home = Env("HOME");
    const std::string data = Env("XDG_DATA_HOME").empty() ? home + "/.local/share" : Env("XDG_DATA_HOME");
    const std::string config = Env("XDG_CONFIG_HOME").empty() ? home + "/.config" : Env("XDG_CONFIG_HOME");
    f.desktop = Env("XDG_DESKTOP_DIR").empty() ? home + "/Desktop" : Env("XDG_DESKTOP_DIR");
    f.systemWide = systemWide;
    f.runSystemctl = ::access("/run/systemd/system", F_OK) == 0;
    if (f.systemWide) {
        f.windows = "/var/lib/Orvantel";
        f.system = "/usr/local/lib";
        f.programFiles = "/opt";
        f.programs = "/usr/local/share/applications";
        f.registry = std::getenv("ORVANTEL_REGISTRY_DIR") ? RegistryStore::DefaultFolder() : "/var/lib/Orvantel/registry";
        f.units = "/etc/systemd/system";
        f.mimeApps = "/etc/xdg/mimeapps.list";
    } else {
        f.windows = data + "/Orvantel";
        f.system = home + "/.local/lib";
        f.programFiles = home + "/.local/opt";
        f.programs = data + "/applications";
        f.registry = RegistryStore::DefaultFolder();
        f.units = config + "/systemd/user";
        f.mimeApps = config + "/mimeapps.list";
    }
    return f;
}

SystemFolders SystemFolders::Below(const std::string& root)
{
    SystemFolders f;
    f.windows = root + "/state/Orvantel";
    f.system = root + "/lib";
    f.programFiles = root + "/opt";
    f.desktop = root + "/Desktop";
    f.programs = root + "/applications";
    f.registry = root + "/registry";
    f.units = root + "/units";
    f.mimeApps = root + "/config/mimeapps.list";
    return f;
}

std::string PathMacros::MachineFile() const { return folders_.registry + "/HKEY_LOCAL_MACHINE.ini"; }
std::string PathMacros::UserFile() const { return folders_.registry + "/HKEY_CURRENT_USER.ini"; }

std::string PathMacros::ResolveToken(const std::string& piece, bool& wasMacro) const
{
    const std::string name = Trimmed(piece);
    wasMacro = true;
    if (name == "{TargetDir}") return targetDir;
    if (name == "{ProductName}") return productName;
    if (name == "{InstallDir}") return programFolder;
    if (name == "{SystemDir}") return folders_.system;
    if (name == "{IISRoot}") return GetIisRootPath();
    if (name == "{Folder}") return folder;
    if (name == "{WindowsDir}") return folders_.windows;
    if (name == "{ProgramFileDir}") return folders_.programFiles;
    if (name == "{DesktopDir}") return folders_.desktop;
    if (name == "{ProgramFolderDir}") return folders_.programs;
    wasMacro = false;
    return piece;
}

std::string PathMacros::Expand(const std::string& path) const
{
    const std::string text = ToForwardSlashes(path);
    std::string result;
    // A leading '/' is the root on Linux: it stays.
    if (!text.empty() && text.front() == '/') result = "/";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const bool more = end + 1 < text.size();
        bool macro = false;
        if (end > start) result += ResolveToken(text.substr(start, end - start), macro);
        if (more && !result.empty() && result.back() != '/') result += '/';
        start = end + 1;
    }
    return result;
}

std::string PathMacros::JournalPathFor(const std::string& product) const
{
    if (product.empty() || product == "." || product == ".." || product.find('/') != std::string::npos ||
        product.find('\\') != std::string::npos)
        return {};
    return folders_.windows + "/" + product + "/" + GetJournalFileName();
}

std::string PathMacros::GetIisRootPath() const
{
    const std::string value = RegistryStore(MachineFile()).GetString(kIisKey, "/").value_or("");
    return value.substr(0, value.find(','));
}

bool PathMacros::ExtractPackageFile(const std::string& target, const std::string& source, std::string& reason)
{
    reason.clear();
    // What stood at the target is kept aside (a link is moved, never followed).
    if (!backups.Keep(target)) {
        reason = std::strerror(errno);
        return false;
    }
    if (packed) {
        const std::string entry = ToForwardSlashes(MakeRelativePath(source, programFolder));
        try {
            if (IsSafeEntryName(entry) && archive.LocateFile(entry, false)) {
                ZipEntryInfo info;
                archive.GetCurrentFileInfo(&info);
                const bool link = (info.versionMadeBy >> 8) == kUnixHost &&
                                  ((info.externalAttributes >> 16) & S_IFMT) == S_IFLNK;
                if (!link && archive.ExtractCurrentFile(target, entry)) {
                    const mode_t mode = (info.versionMadeBy >> 8) == kUnixHost ? (info.externalAttributes >> 16) & 0755 : 0;
                    ::chmod(target.c_str(), mode | 0644);  // programs keep their execute bits
                    return true;
                }
            }
            reason = InstallerText("ExtractFileError");
        } catch (const CZipFileException& e) {
            reason = std::string(e.what()).substr(0, 1024);
        } catch (const std::exception&) {
            reason = InstallerText("ExtractFileError");
        }
        return false;
    }
    const int error = platform::copy_file(source, target);
    if (error == 0) return true;
    reason = std::strerror(error);
    return false;
}

std::string EnsureSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string ToForwardSlashes(std::string text)
{
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool IsDriveRoot(const std::string& path)
{
    std::string p = path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return true;
    struct stat self {};
    struct stat parent {};
    if (::stat(p.c_str(), &self) != 0 || ::stat((p + "/..").c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev;  // a mount point
}

std::string MakeRelativePath(const std::string& path, const std::string& base)
{
    const size_t at = path.find(base);
    return at == std::string::npos ? path : path.substr(at + base.size());
}

bool IsPathUnder(const std::string& path, const std::string& folder)
{
    const std::string p = Trimmed(path);
    std::string f = Trimmed(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return p.size() > f.size() + 1 && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

