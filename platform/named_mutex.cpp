#include "platform/named_mutex.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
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
