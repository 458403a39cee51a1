#include "platform/named_mutex.h"

#include "platform/folders.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// One in-process mutex per name, alive for the whole process.
std::mutex& in_process_mutex(const std::string& name)
{
    static std::mutex guard;
    static std::map<std::string, std::mutex> mutexes;
    std::lock_guard<std::mutex> lock(guard);
    return mutexes[name];
}

}  // namespace

named_mutex::named_mutex(const std::string& name)
    : in_process_(in_process_mutex(name)),
      path_(lock_dir() + "/" + name + ".lock"),
      make_dir_(lock_dir() == data_dir())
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
    if (!in_process_.try_lock()) return false;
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
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0 && errno == ENOENT && make_dir_ &&
        create_directories(path_.substr(0, path_.find_last_of('/')), kPrivateDirMode)) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd_ < 0) return false;
    int result;
    do {
        result = ::flock(fd_, operation);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    ::close(fd_);
    fd_ = -1;
    return false;
}

}  // namespace platform
