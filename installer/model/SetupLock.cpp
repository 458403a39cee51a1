#include "installer/model/SetupLock.h"

#include "installer/model/DeadRuns.h"
#include "installer/model/InstallTexts.h"
#include "installer/model/PathMacros.h"
#include "platform/folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kLockFolder = ".orvantel-setup";
constexpr const char* kLockName = "orvantel_setup.lock";

std::string Foreign(const std::string& folder, uid_t owner)
{
    const std::string name = UserName(owner);
    return FormatText(FormatText(FormatText(InstallerText("SetupLockForeign"), folder), name), name);
}

std::string NotMade(const std::string& path, int error)
{
    return FormatText(FormatText(InstallerText("SetupLockNotMade"), path), std::strerror(error));
}

// Makes the folders missing on the way to folder, mode 0700; root never makes them inside a folder of
// another user, which would then hold folders that user cannot remove. Empty, or why not.
std::string MakeFolders(const std::string& folder)
{
    std::vector<std::string> missing;
    std::string existing = folder;
    struct stat st {};
    for (; ::lstat(existing.c_str(), &st) != 0 && existing.size() > 1; existing = FolderOf(existing))
        missing.insert(missing.begin(), existing);
    if (missing.empty()) return {};
    if (::geteuid() == 0 && st.st_uid != 0) return Foreign(existing, st.st_uid);
    for (const std::string& level : missing)
        if (::mkdir(level.c_str(), platform::kPrivateDirMode) != 0 && errno != EEXIST) return NotMade(level, errno);
    return {};
}

// The lock's folder, opened without following a link, when it is this user's own and no one else can
// write it: nobody else can then put a file of theirs, or a link, in the lock's place. -1 and why not
// otherwise.
int OpenOwnFolder(const std::string& folder, std::string& failure)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failure = NotMade(folder, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failure = NotMade(folder, errno);
    else if (st.st_uid != ::geteuid())
        failure = Foreign(folder, st.st_uid);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        failure = FormatText(InstallerText("SetupLockOpen"), folder);
    else
        return fd;
    ::close(fd);
    return -1;
}

// Takes the lock at path: its file descriptor, or -1 with busy or why not.
int Take(const std::string& path, bool& busy, std::string& failure)
{
    const std::string folder = FolderOf(path);
    if (folder.empty()) {
        failure = NotMade(path, ENOENT);
        return -1;
    }
    failure = MakeFolders(folder);
    if (!failure.empty()) return -1;
    const int dir = OpenOwnFolder(folder, failure);
    if (dir < 0) return -1;
    // Only its owner may open it: whoever can open a lock file can hold it.
    const int fd = ::openat(dir, path.substr(path.rfind('/') + 1).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0) {
        failure = NotMade(path, errno);
        return -1;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return fd;
    busy = errno == EWOULDBLOCK;
    if (!busy) failure = NotMade(path, errno);
    ::close(fd);
    return -1;
}

}  // namespace

std::string SetupLock::PathFor(const std::string& folder)
{
    // Resolved, so that every spelling of the folder (a link to it, "//", "..") names one lock; as written
    // when it cannot be resolved (a loop of links), and making the lock then says why.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    std::string path = (error ? absolute : resolved).string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path.front() != '/') return {};  // no current folder to find it from
    const std::string parent = FolderOf(path);
    return (parent == "/" ? "" : parent) + "/" + kLockFolder + "/" + kLockName;
}

std::string SetupLock::PathForJournal(const std::string& journalPath)
{
    return PathFor(FolderOf(FolderOf(journalPath)));
}

std::vector<std::string> SetupLock::PathsFor(const SystemFolders& folders)
{
    return {PathFor(folders.windows), PathFor(folders.registry)};
}

SetupLock::SetupLock(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& path : paths) {
        const int fd = Take(path, busy_, failure_);
        if (fd < 0) {
            Release();
            return;
        }
        fds_.push_back(fd);
    }
}

SetupLock::~SetupLock() { Release(); }

void SetupLock::Release()
{
    for (const int fd : fds_) ::close(fd);  // closing the file frees its lock
    fds_.clear();
}
