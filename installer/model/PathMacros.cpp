/*
 * Turns a script's paths into real ones and brings payload files to them. Expand cuts a path at
 * its slashes, lets ResolveToken replace the pieces that are macros and joins the results. Some
 * macros read public fields of the object, so a path expanded before those are set comes out
 * without them. ExtractPackageFile has the backups keep what stood at the target before it writes
 * there.
 */
#include "installer/model/PathMacros.h"

#include "installer/model/InstallTexts.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// The high byte of a ZIP entry's "version made by" for Unix; only then are the upper 16 bits of
// its external attributes read as a file mode.
constexpr int kUnixHost = 3;
constexpr const char* kIisKey = "system\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";

}  // namespace

std::string PathMacros::MachineFile() const { return folders_.registry + "/HKEY_LOCAL_MACHINE.ini"; }
std::string PathMacros::UserFile() const { return folders_.registry + "/HKEY_CURRENT_USER.ini"; }

std::string PathMacros::ResolveToken(const std::string& piece, bool& wasMacro) const
{
    // Blanks around a macro are ignored, but a piece that is no macro goes back with its blanks,
    // as they may belong to a file name. A macro's value is not expanded again.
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
        // False at the last piece, also when one slash follows it: "a/" gives "a". For
        // "{TargetDir}\bin" with the target "/opt/app/", the first round adds no second slash, and
        // the result is "/opt/app/bin". An empty macro at the start adds no slash either, so the
        // path does not turn into one from the root.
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
    // The name becomes one folder level: ".." or a separator would lead out of the state folder.
    // Callers have to expect the empty answer.
    if (product.empty() || product == "." || product == ".." || product.find('/') != std::string::npos ||
        product.find('\\') != std::string::npos)
        return {};
    return folders_.windows + "/" + product + "/" + GetJournalFileName();
}

std::string PathMacros::GetIisRootPath() const
{
    const std::string value = RegistryStore(MachineFile()).GetString(kIisKey, "/").value_or("");
    // Only the part before the first comma is the path: "/srv/www,,5" gives "/srv/www". Without a
    // comma the whole value counts.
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
                // A link entry is not extracted; it ends in the same error text as an entry that
                // is missing.
                if (!link && archive.ExtractCurrentFile(target, entry)) {
                    // Keeps at most 0755, so set-user-id and group write bits are dropped: 0775
                    // becomes 0755, and 0600 becomes 0644 with the bits added below. Entries from
                    // other hosts get 0644.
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
