#pragma once
// A lock shared by the processes of this user and the threads of this one, known by a name in a folder:
// flock on "<folder>/<name>.lock", with an in-process mutex in front so that threads of one process
// queue on that. The folder is the one whose files the lock guards (the data folder), so that every
// session of the user, whatever its runtime folder, meets the same lock. The kernel frees the lock when
// its holder dies. Not recursive: a thread that holds it must not lock it again.

#include <sys/types.h>

#include <mutex>
#include <string>

namespace platform {

class named_mutex {
public:
    named_mutex(const std::string& folder, const std::string& name);
    ~named_mutex();  // releases the lock when this object holds it
    named_mutex(const named_mutex&) = delete;
    named_mutex& operator=(const named_mutex&) = delete;

    // Waits without limit. False when the lock file cannot be opened or locked: then only the threads of
    // this process are kept out until unlock.
    bool lock();
    // True when the lock was free and is now held; false when it holds nothing (see error).
    bool try_lock();
    void unlock();

    // Why the last lock or try_lock failed: EWOULDBLOCK when another holder has it, else the errno of
    // opening or locking the file (EACCES: a folder or file of another user).
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    // The process that holds the lock (the one that took it, read from /proc/locks); -1 when none does
    // or it cannot be told.
    pid_t holder() const;

private:
    bool lock_file(int operation);

    std::string path_;
    std::mutex& in_process_;
    int fd_ = -1;
    int error_ = 0;
    bool locked_ = false;
};

}  // namespace platform
