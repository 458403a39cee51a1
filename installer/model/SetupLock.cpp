#include "installer/model/SetupLock.h"

#include "installer/model/JournalFolders.h"
#include "platform/folders.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char* kUserLockName = "orvantel_setup.lock";
constexpr const char* kMachineLock = "/run/orvantel_setup_machine.lock";

}  // namespace

std::string SetupLock::PathFor(bool systemWide)
{
    if (systemWide) return kMachineLock;
    // Without $XDG_RUNTIME_DIR never the temporary folder: another user can make <tmp>/orvantel-<uid>
    // first, or take theirs away between two setups, which would then lock in different folders.
    std::string folder;
    try {
        folder = platform::lock_dir();
    } catch (const std::runtime_error&) {
        return {};  // no home: no lock file to be had
    }
    if (folder != platform::runtime_dir()) platform::create_directories(folder, platform::kPrivateDirMode);
    return folder + "/" + kUserLockName;
}

std::string SetupLock::PathForJournal(const std::string& journalPath)
{
    return PathFor(IsMachineJournal(journalPath));
}

SetupLock::SetupLock(const std::string& path)
{
    // Only its owner may open it: whoever can open a lock file can hold it.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
