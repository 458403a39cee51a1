#include "platform/named_mutex.h"

#include "platform/file_streams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

// One in-process mutex per lock file, alive for the whole process.
std::mutex& in_process_mutex(const std::string& path)
{
    static std::mutex guard;
    static std::map<std::string, std::mutex> mutexes;
    std::lock_guard<std::mutex> lock(guard);
    return mutexes[path];
}

// The file's device and inode as /proc/locks writes them: "major:minor:inode", the numbers of the
// device in hexadecimal.
std::string lock_file_id(const struct stat& file)
{
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long>(file.st_ino));
    return id;
}

}  // namespace

named_mutex::named_mutex(const std::string& folder, const std::string& name)
    : path_(folder + "/" + name + ".lock"), in_process_(in_process_mutex(path_))
{
}

named_mutex::~named_mutex()
{
    if (locked_) unlock();
}

bool named_mutex::lock()
{
    in_process_.lock();
    locked_ = true;
    return lock_file(LOCK_EX);
}

bool named_mutex::try_lock()
{
    if (!in_process_.try_lock()) {
        error_ = EWOULDBLOCK;
        return false;
    }
    if (!lock_file(LOCK_EX | LOCK_NB)) {
        in_process_.unlock();
        return false;
    }
    locked_ = true;
    return true;
}

void named_mutex::unlock()
{
    if (fd_ >= 0) ::close(fd_);  // closing the file releases its lock
    fd_ = -1;
    locked_ = false;
    in_process_.unlock();
}

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a process waiting for the
// lock has "->" before the kind and does not hold it.
pid_t named_mutex::holder() const
{
    struct stat file {};
    if (::stat(path_.c_str(), &file) != 0) return -1;
    const std::string id = lock_file_id(file);
    input_file locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, file_id;
        long pid = 0;
        if (fields >> number >> kind >> mode >> access >> pid >> file_id && kind == "FLOCK" && file_id == id && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return -1;
}

bool named_mutex::lock_file(int operation)
{
    error_ = 0;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    int result;
    do {
        result = ::flock(fd_, operation);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
    return false;
}

}  // namespace platform
