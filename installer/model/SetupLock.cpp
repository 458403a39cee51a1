#include "installer/model/SetupLock.h"

#include "installer/model/JournalFolders.h"
#include "platform/folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUserLockFolder = ".orvantel";
constexpr const char* kUserLockName = "orvantel_setup.lock";
constexpr const char* kMachineLock = "/run/orvantel_setup_machine.lock";

// The lock's folder, opened without following a link, when it is this user's own and no one else can
// write it: nobody else can then put a file of theirs, or a link, in the lock's place. -1 otherwise.
int OpenOwnFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

std::string SetupLock::PathFor(bool systemWide)
{
    // Not $HOME, $XDG_RUNTIME_DIR or $TMPDIR: a session from su, ssh or cron sets them otherwise, and
    // two setups of one user would then lock different files.
    return systemWide ? kMachineLock : PathInHome(platform::account_home());
}

std::string SetupLock::PathInHome(const std::string& home)
{
    if (home.empty() || home.front() != '/') return {};
    return home + "/" + kUserLockFolder + "/" + kUserLockName;
}

std::string SetupLock::PathForJournal(const std::string& journalPath)
{
    return PathFor(IsMachineJournal(journalPath));
}

SetupLock::SetupLock(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    (void)::mkdir(folder.c_str(), platform::kPrivateDirMode);  // whatever stood there is checked below
    const int dir = OpenOwnFolder(folder);
    if (dir < 0) return;
    // Only its owner may open it: whoever can open a lock file can hold it.
    fd_ = ::openat(dir, path.c_str() + slash + 1, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd_ < 0) return;
    int result;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return;
    busy_ = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
}

SetupLock::~SetupLock()
{
    if (fd_ >= 0) ::close(fd_);  // closing the file frees its lock
}
