/*
 * Small file system helpers that keep no state between calls and report failure through their
 * return values. The path functions work on the text or look at the entry itself, while SyncFolder
 * and HoldsOnly open the folder they are given.
 */
#include "installer/model/FolderSteps.h"

#include "platform/folders.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives an empty string. "/" gives itself,
    // so a loop climbing upwards needs its own stop there.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool PathExists(const std::string& path)
{
    struct stat st {};
    // lstat also counts a link whose target is gone.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string LinkedFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code error;
    // The weak form accepts a target that does not exist yet.
    const std::string target = std::filesystem::weakly_canonical(path, error).string();
    return error ? path : target;
}

bool SyncFolder(const std::string& folder)
{
    // An empty folder stands for the current one, matching what FolderOf returns for a bare name.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    const int renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) return std::rename(from.c_str(), to.c_str());
    return renamed;
}

bool HoldsOnly(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    int others = 0;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string here = entry->d_name;
        if (here == "." || here == "..") continue;
        if (here == name)
            found = true;
        else
            ++others;
    }
    ::closedir(dir);
    // An empty folder gives false too, as name itself must be there.
    return found && others == 0;
}

std::string UserName(uid_t uid)
{
    const std::string name = platform::user_name(uid);
    return name.empty() ? std::to_string(uid) : name;
}
